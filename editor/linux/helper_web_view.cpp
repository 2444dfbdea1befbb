#include "editor/linux/helper_web_view.hpp"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <unistd.h>

namespace tolvane {

HelperWebView::HelperWebView(std::function<void(uint32_t, uint32_t)> resizeWindow)
    : resizeWindow_(std::move(resizeWindow)) {}

bool HelperWebView::open(const HelperWindowOptions& options) {
    width_ = options.width;
    height_ = options.height;
    closedByUser_ = false;
    shown_ = true;
    char scale[32];
    std::snprintf(scale, sizeof scale, "%.3f", options.scale);
    return process_.start(options.program, {"--parent", std::to_string(options.parentWindow), "--width",
                                            std::to_string(width_), "--height", std::to_string(height_),
                                            "--scale", scale, "--title", options.title});
}

void HelperWebView::close() { process_.stop(); }

void HelperWebView::navigate(const std::string& address) { process_.send(frame::NAVIGATE, address); }

void HelperWebView::evaluateScript(const std::string& script) { process_.send(frame::SCRIPT, script); }

void HelperWebView::setSize(uint32_t width, uint32_t height) {
    // the framework calls windowResized back, which tells the helper
    if (resizeWindow_) resizeWindow_(width, height);
    else windowResized(width, height);
}

void HelperWebView::windowResized(uint32_t width, uint32_t height) {
    if (width == width_ && height == height_) return;
    width_ = width;
    height_ = height;
    process_.send(frame::SIZE, std::to_string(width) + " " + std::to_string(height));
}

bool HelperWebView::beginFileDrag(const std::string& path) {
    if (!process_.running()) return false;
    process_.send(frame::DRAG, path);
    return true;
}

void HelperWebView::pump(const std::function<void(std::string_view)>& posted) {
    frames_.clear();
    process_.pump(frames_);
    for (const Frame& frame : frames_) {
        if (frame.kind == frame::POSTED) posted(frame.payload);
        else if (frame.kind == frame::CLOSED) closedByUser_ = true;
        else if (frame.kind == frame::SHOWN) shown_ = frame.payload == "1";
    }
}

std::string webViewHelperPath() {
    Dl_info info{};
    std::string binary;
    if (dladdr(reinterpret_cast<void*>(&webViewHelperPath), &info) != 0 && info.dli_fname != nullptr &&
        std::string(info.dli_fname).find('/') != std::string::npos) {
        char resolved[PATH_MAX];
        if (realpath(info.dli_fname, resolved) != nullptr) binary = resolved;
    }
    if (binary.empty()) {
        // the code sits in the main program (the standalone)
        char resolved[PATH_MAX];
        const ssize_t n = readlink("/proc/self/exe", resolved, sizeof resolved - 1);
        if (n <= 0) return {};
        binary.assign(resolved, static_cast<std::size_t>(n));
    }
    const std::size_t slash = binary.rfind('/');
    return binary.substr(0, slash + 1) + "tolvane-webview";
}

}  // namespace tolvane
