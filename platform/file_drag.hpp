#pragma once
// Drags a file from the editor into the host as a dropped file.
#include <string>

namespace tolvane {

// Starts the system's drag of one file with copy as the only effect. On Windows the OLE drag
// loop runs inside this call, which returns when the user drops or cancels; on Linux the
// editor window's own loop runs it. False when the platform offers no drag here. Editor thread.
bool startFileDrag(const std::string& path);

}  // namespace tolvane
