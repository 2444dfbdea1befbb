#pragma once
// The web view of the Windows editor: choc's web view on Microsoft Edge WebView2 in a child
// window of the host's parent window. The page's texts arrive through window.chrome.webview
// messages on the editor thread. Without a working WebView2 runtime the child window shows a
// short message with a link to get it and a "Try again" button, and the instrument plays on.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "editor/web_view.hpp"

namespace tolvane {

struct WindowsWebViewOptions {
    uintptr_t parentWindow = 0;   // the host's HWND
    uint32_t width = 0, height = 0;
    double scale = 1.0;           // the display scale the size was made for (1.0: 96 dpi)
    std::string userDataFolder;   // the web view's own files (UTF-8); empty: the runtime's default
    std::function<void(const std::string&)> openAddress;  // shows an address in the browser
};

class WindowsWebView final : public WebView {
public:
    // How long the runtime may take to start before the editor shows the message, in idle ticks.
    static constexpr uint32_t START_TICKS = 15 * 1000 / 16;

    // `resizeWindow` asks the framework to resize the editor (and the host to follow); `posted`
    // takes each text the page posts. Editor thread.
    WindowsWebView(std::function<void(uint32_t, uint32_t)> resizeWindow,
                   std::function<void(std::string_view)> posted);
    ~WindowsWebView() override;
    WindowsWebView(const WindowsWebView&) = delete;
    WindowsWebView& operator=(const WindowsWebView&) = delete;

    // Makes the child window and starts the web view in it; false when there is no window to
    // show (no parent). A missing runtime is not a failure: the window shows the message. Editor thread.
    bool open(const WindowsWebViewOptions& options);
    // Destroys the web view and the child window. Editor thread.
    void close();
    // Counts towards the start time limit. Editor thread.
    void idle();
    // The runtime message's "Try again": starts the web view again in its place, in the same
    // window. Editor thread.
    void retryStart();
    // The runtime message's link: opens the runtime's download page in the browser. Editor thread.
    void openRuntimeDownload();
    // The editor window now has this size in pixels: the runtime message follows. Editor thread.
    void layoutRuntimeMessage(int width, int height);

    void navigate(const std::string& address) override;
    void evaluateScript(const std::string& script) override;
    void setSize(uint32_t width, uint32_t height) override;
    uint32_t width() const override { return width_; }
    uint32_t height() const override { return height_; }

    // The editor window now has this size (set by the host or by setSize). Editor thread.
    void windowResized(uint32_t width, uint32_t height);

    // The editor now shows on a display of this scale (1.0: 96 dpi), as the host tells it or as
    // the window's own DPI says: the page keeps its size in its own pixels, so the window grows
    // or shrinks by the change and asks the host to follow. Editor thread.
    void scaleChanged(double scale);
    // The host's window is about to move to another scale, and has moved (the window messages
    // Windows sends to child windows around it); the editor follows unless the host resized it
    // or told it the scale in between. Editor thread.
    void parentScaleChanging();
    void parentScaleChanged(double scale);

    // Editor thread.
    bool showsPage() const;
    bool showsRuntimeMessage() const;
    // The child window (HWND), 0 before open. Editor thread.
    uintptr_t windowHandle() const;

private:
    struct Window;
    // Starts the web view in the window, or shows the runtime message. Editor thread.
    void startView();
    // Replaces the web view by the runtime message. Editor thread.
    void showRuntimeMessage();
    std::function<void(uint32_t, uint32_t)> resizeWindow_;
    std::function<void(std::string_view)> posted_;
    std::unique_ptr<Window> window_;
    uint32_t width_ = 0, height_ = 0;
    double scale_ = 1.0;
};

}  // namespace tolvane
