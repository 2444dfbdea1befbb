#include "editor/linux/editor_child_window.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace tolvane {
namespace {

Display* displayOf(void* display) { return static_cast<Display*>(display); }

// The host may destroy its window, and ours with it, at any time: errors about our window are
// expected, and Xlib's default handler would end the host. Set only around our own calls.
class QuietErrors {
public:
    // `sync`: wait for the answers to the requests made meanwhile, so their errors come here.
    QuietErrors(Display* display, bool sync) : display_(display), sync_(sync) {
        previous_ = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~QuietErrors() {
        if (sync_) XSync(display_, False);
        XSetErrorHandler(previous_);
    }

private:
    Display* display_;
    bool sync_;
    XErrorHandler previous_;
};

}  // namespace

EditorChildWindow::~EditorChildWindow() { destroy(); }

bool EditorChildWindow::create(uintptr_t parent, uint32_t width, uint32_t height, uint32_t minWidth,
                               uint32_t minHeight) {
    destroy();
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    QuietErrors quiet(display, false);  // create() ends with its own XSync
    XSetWindowAttributes attributes{};
    attributes.background_pixel = 0x19141F;  // the page's ground, shown until the page paints
    attributes.event_mask = StructureNotifyMask;
    const Window window = XCreateWindow(display, static_cast<Window>(parent), 0, 0, width, height, 0, CopyFromParent,
                                        InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &attributes);
    // the size the editor opens at, and how small the host may make it
    XSizeHints* hints = XAllocSizeHints();
    if (hints != nullptr) {
        hints->flags = PBaseSize | PMinSize;
        hints->base_width = static_cast<int>(width);
        hints->base_height = static_cast<int>(height);
        hints->min_width = static_cast<int>(minWidth);
        hints->min_height = static_cast<int>(minHeight);
        XSetWMNormalHints(display, window, hints);
        XFree(hints);
    }
    XMapWindow(display, window);
    // the host looks for the window at once, on its own connection
    XSync(display, False);
    display_ = display;
    window_ = window;
    width_ = width;
    height_ = height;
    return true;
}

void EditorChildWindow::resize(uint32_t width, uint32_t height) {
    if (window_ == 0 || width == 0 || height == 0 || (width == width_ && height == height_)) return;
    width_ = width;
    height_ = height;
    Display* display = displayOf(display_);
    QuietErrors quiet(display, true);
    // hosts that size the window by its hints (suil) take the new size as the one it wants
    XSizeHints* hints = XAllocSizeHints();
    long supplied = 0;
    if (hints != nullptr && XGetWMNormalHints(display, static_cast<Window>(window_), hints, &supplied) != 0) {
        hints->flags |= PBaseSize;
        hints->base_width = static_cast<int>(width);
        hints->base_height = static_cast<int>(height);
        XSetWMNormalHints(display, static_cast<Window>(window_), hints);
    }
    if (hints != nullptr) XFree(hints);
    XResizeWindow(display, static_cast<Window>(window_), width, height);
}

bool EditorChildWindow::takeResize(uint32_t& width, uint32_t& height) {
    if (window_ == 0) return false;
    Display* display = displayOf(display_);
    QuietErrors quiet(display, false);
    bool changed = false;
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != ConfigureNotify || event.xconfigure.window != static_cast<Window>(window_)) continue;
        const auto newWidth = static_cast<uint32_t>(event.xconfigure.width);
        const auto newHeight = static_cast<uint32_t>(event.xconfigure.height);
        if (newWidth == width_ && newHeight == height_) continue;
        width_ = newWidth;
        height_ = newHeight;
        changed = true;
    }
    width = width_;
    height = height_;
    return changed;
}

void EditorChildWindow::destroy() {
    if (display_ == nullptr) return;
    Display* display = displayOf(display_);
    {
        QuietErrors quiet(display, true);
        if (window_ != 0) XDestroyWindow(display, static_cast<Window>(window_));
    }
    XCloseDisplay(display);
    display_ = nullptr;
    window_ = 0;
}

}  // namespace tolvane
