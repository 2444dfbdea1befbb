#pragma once
// The editor's own X11 window inside the host's parent window. The web-view helper embeds into
// it; hosts that size an embedded editor by its window (LV2 through suil) read its size hints
// and resize it, and the editor learns those sizes here.
#include <cstdint>

namespace tolvane {

class EditorChildWindow {
public:
    EditorChildWindow() = default;
    // Destroys the window. Editor thread.
    ~EditorChildWindow();
    EditorChildWindow(const EditorChildWindow&) = delete;
    EditorChildWindow& operator=(const EditorChildWindow&) = delete;

    // Makes and maps a child of `parent` at width x height pixels; the host may shrink it to
    // minWidth x minHeight. False without a display. Editor thread.
    bool create(uintptr_t parent, uint32_t width, uint32_t height, uint32_t minWidth, uint32_t minHeight);
    // The window's X11 id, 0 when there is none. Editor thread.
    uintptr_t id() const { return window_; }
    // Resizes the window (the editor asked for a new size). Editor thread.
    void resize(uint32_t width, uint32_t height);
    // Reads the window's events; true with the new size when the host resized it. Editor thread.
    bool takeResize(uint32_t& width, uint32_t& height);
    // Destroys the window. Editor thread.
    void destroy();

private:
    void* display_ = nullptr;
    uintptr_t window_ = 0;
    uint32_t width_ = 0, height_ = 0;
};

}  // namespace tolvane
