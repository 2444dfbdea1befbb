#pragma once
// The web view of the Linux editor: the page lives in a helper process (WebKitGTK) whose window
// is embedded into the host's parent window; this end implements WebView over the helper's
// channel and hands the texts the page posts to the editor.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "editor/linux/helper_process.hpp"
#include "editor/web_view.hpp"
#include "platform/file_drag_route.hpp"

namespace tolvane {

struct HelperWindowOptions {
    std::string program;          // the helper's executable
    uintptr_t parentWindow = 0;   // X11 window to embed into; 0 gives the helper its own window
    uint32_t width = 0, height = 0;
    double scale = 1.0;
    std::string title;            // for its own window
};

class HelperWebView final : public WebView, public FileDragWindow {
public:
    // `resizeWindow` asks the framework to resize the editor (and the host to follow). Editor thread.
    explicit HelperWebView(std::function<void(uint32_t, uint32_t)> resizeWindow);

    // Starts the helper; false when it could not be started (the editor then shows nothing).
    // Editor thread.
    bool open(const HelperWindowOptions& options);
    // Quits the helper and waits for it (time-limited). Editor thread.
    void close();

    void navigate(const std::string& address) override;
    void evaluateScript(const std::string& script) override;
    void setSize(uint32_t width, uint32_t height) override;
    uint32_t width() const override { return width_; }
    uint32_t height() const override { return height_; }
    bool shown() const override { return shown_; }
    bool beginFileDrag(const std::string& path) override;

    // The editor window now has this size (set by the host or by setSize). Editor thread.
    void windowResized(uint32_t width, uint32_t height);
    // Exchanges pending texts; each page text goes to `posted`. Editor thread.
    void pump(const std::function<void(std::string_view)>& posted);

    // Editor thread.
    bool running() const { return process_.running(); }
    bool closedByUser() const { return closedByUser_; }
    pid_t helperPid() const { return process_.pid(); }

private:
    std::function<void(uint32_t, uint32_t)> resizeWindow_;
    HelperProcess process_;
    uint32_t width_ = 0, height_ = 0;
    bool closedByUser_ = false;
    bool shown_ = true;
    std::vector<Frame> frames_;
};

// The helper's path: "tolvane-webview" beside the binary that holds this code. Any thread.
std::string webViewHelperPath();

}  // namespace tolvane
