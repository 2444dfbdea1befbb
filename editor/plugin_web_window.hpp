#pragma once
// The editor window's own part of the page bridge: the queue of "plugin " messages drained at
// each idle tick, the window commands (size, store, open, hello), the window storage greeting,
// the parameter re-sends and sendToPage, the one way native code calls the page.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "editor/web_editor.hpp"
#include "platform/editor_platform.hpp"

namespace tolvane {

class PluginWebWindow : public WebEditor {
public:
    static constexpr uint32_t WIDTH = 1240;
    static constexpr uint32_t HEIGHT = 860;
    static constexpr uint32_t PARAMETER_SLOTS = 512;

    // Builds the window at 1240 x 860 and loads the page. Editor thread.
    PluginWebWindow(WebView& view, EditorHost& host, EditorPlatform& platform, const std::string& pageAddress);

    // Calls the page handler `name` with the Base64 of the text. Editor thread.
    void sendToPage(std::string_view name, std::string_view text);

    // Keeps the value for the re-sends, then calls the page. Editor thread.
    void parameterChanged(uint32_t index, float value) override;
    // Drains this window's queue, then counts towards the parameter re-sends. Editor thread.
    void idle() override;

    // Editor thread.
    bool ready() const { return ready_; }

    // The web site whose pages "open" may show. Any thread.
    static const char* siteAddress();

protected:
    // Every page message that is not a window command, in arrival order. Editor thread.
    virtual void onPluginMessage(const std::string& text) = 0;
    // After the reply to each "hello". Editor thread.
    virtual void onPageReady() {}

    EditorPlatform& platform() { return platform_; }

private:
    void handleMessage(const std::string& text);
    void resize(std::string_view argument);
    // "store KEY|VALUE": the entry to the window storage; "windowStoreFailed" (the key) when it fails.
    void store(std::string_view argument);
    void greet();

    EditorPlatform& platform_;
    bool ready_ = false;
    // The page's inner size in its last size request, and the window pixels per page pixel used then.
    double requestInnerWidth_ = 0.0, requestInnerHeight_ = 0.0, requestRatio_ = 0.0;
    std::array<float, PARAMETER_SLOTS> parameterValues_{};
    std::array<bool, PARAMETER_SLOTS> parameterReceived_{};
    uint32_t resendTicks_ = 0;
    uint32_t resendRounds_ = 0;
};

}  // namespace tolvane
