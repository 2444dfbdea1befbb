#pragma once
// On Linux the drag of a file belongs to the window that shows the page (a helper process owns
// it), so startFileDrag hands the file to the editor window whose messages are being handled.
#include <string>

namespace tolvane {

class FileDragWindow {
public:
    virtual ~FileDragWindow() = default;
    // Starts a drag of the file while the mouse button the page saw is still held; false when
    // the window cannot. Editor thread.
    virtual bool beginFileDrag(const std::string& path) = 0;
};

// Makes `window` the target of startFileDrag for the life of this object; the previous target
// comes back afterwards. Editor thread.
class ActiveFileDragWindow {
public:
    explicit ActiveFileDragWindow(FileDragWindow& window);
    ~ActiveFileDragWindow();
    ActiveFileDragWindow(const ActiveFileDragWindow&) = delete;
    ActiveFileDragWindow& operator=(const ActiveFileDragWindow&) = delete;

private:
    FileDragWindow* previous_;
};

}  // namespace tolvane
