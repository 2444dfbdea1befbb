// The drag on Linux belongs to the window toolkit of the editor window; until that window
// provides it, no drag is started.
#include "platform/file_drag.hpp"

namespace tolvane {

bool startFileDrag(const std::string& path) {
    (void)path;
    return false;
}

}  // namespace tolvane
