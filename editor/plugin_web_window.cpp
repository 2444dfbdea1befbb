#include "editor/plugin_web_window.hpp"

#include <cmath>

#include "editor/page_message_queue.hpp"
#include "editor/window_storage.hpp"
#include "sounds/base64.hpp"
#include "sounds/number_text.hpp"

#ifndef TOLVANE_SITE_ADDRESS
#define TOLVANE_SITE_ADDRESS "https://quendal.example/"
#endif

namespace tolvane {
namespace {

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

const char* PluginWebWindow::siteAddress() { return TOLVANE_SITE_ADDRESS; }

PluginWebWindow::PluginWebWindow(WebView& view, EditorHost& host, EditorPlatform& platform,
                                 const std::string& pageAddress)
    : WebEditor(view, host, pageAddress), platform_(platform) {}

void PluginWebWindow::sendToPage(std::string_view name, std::string_view text) {
    defaultStateChanged(name, base64Encode(text));
}

void PluginWebWindow::parameterChanged(uint32_t index, float value) {
    if (index < PARAMETER_SLOTS) {
        parameterValues_[index] = value;
        parameterReceived_[index] = true;
    }
    defaultParameterChanged(index, value);
}

void PluginWebWindow::idle() {
    for (const std::string& text : PageMessageQueue::take(windowKey())) {
        // A command that fails is dropped like a malformed one: nothing may escape into the host.
        try {
            handleMessage(text);
        } catch (...) {
        }
    }
    if (resendRounds_ <= 3 && ++resendTicks_ >= 20) {
        resendTicks_ = 0;
        ++resendRounds_;
        for (uint32_t i = 0; i < PARAMETER_SLOTS; ++i)
            if (parameterReceived_[i]) defaultParameterChanged(i, parameterValues_[i]);
    }
}

void PluginWebWindow::handleMessage(const std::string& text) {
    const std::string_view message(text);
    if (startsWith(message, "size ")) resize(message.substr(5));
    else if (startsWith(message, "store ")) store(message.substr(6));
    else if (startsWith(message, "open ")) {
        const std::string address(message.substr(5));
        const std::string site = siteAddress();
        if (address.compare(0, site.size(), site) == 0) platform_.openAddress(address);
    } else if (message == "hello") greet();
    else onPluginMessage(text);
}

void PluginWebWindow::resize(std::string_view argument) {
    double values[4];
    std::size_t pos = 0;
    for (double& value : values)
        if (!readDouble(argument, pos, value)) return;
    const double innerWidth = values[0], innerHeight = values[1], wantedWidth = values[2], wantedHeight = values[3];
    if (!(innerWidth >= 50 && innerHeight >= 50 && wantedWidth >= 200 && wantedHeight >= 150)) return;
    // Window pixels per page pixel. A request that still gives the inner size of the one before
    // was made before the page saw that one's resize: the window's new size would count twice.
    const bool stale = innerWidth == requestInnerWidth_ && innerHeight == requestInnerHeight_ && requestRatio_ > 0.0;
    const double ratio = stale ? requestRatio_ : static_cast<double>(view().width()) / innerWidth;
    requestInnerWidth_ = innerWidth;
    requestInnerHeight_ = innerHeight;
    requestRatio_ = ratio;
    const double width = std::round(wantedWidth * ratio), height = std::round(wantedHeight * ratio);
    if (!(width >= 1 && height >= 1 && width <= 8000 && height <= 8000)) return;
    if (width == view().width() && height == view().height()) return;
    view().setSize(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
}

void PluginWebWindow::store(std::string_view argument) {
    std::string key;
    // a store that did not reach the disk is not a saved one: the page says so
    if (storeWindowEntry(argument, key) == StoreOutcome::Failed) sendToPage("windowStoreFailed", key);
}

void PluginWebWindow::greet() {
    sendToPage("windowStorage", formatWindowStorage(readWindowStorage()));
    ready_ = true;
    onPageReady();
}

}  // namespace tolvane
