// The drag on Linux: the editor window that is handling its page's messages starts an X drag of
// the file's address (text/uri-list) from the window the page lives in. The drag runs in that
// window's own event loop, so this returns as soon as the drag has been asked for.
#include "platform/file_drag.hpp"
#include "platform/file_drag_route.hpp"

namespace tolvane {
namespace {

// Only the editor thread starts drags and sets the active window.
FileDragWindow* activeWindow = nullptr;

}  // namespace

ActiveFileDragWindow::ActiveFileDragWindow(FileDragWindow& window) : previous_(activeWindow) {
    activeWindow = &window;
}

ActiveFileDragWindow::~ActiveFileDragWindow() { activeWindow = previous_; }

bool startFileDrag(const std::string& path) {
    if (activeWindow == nullptr || path.empty()) return false;
    return activeWindow->beginFileDrag(path);
}

}  // namespace tolvane
