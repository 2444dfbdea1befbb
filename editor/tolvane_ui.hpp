#pragma once
// The product's editor: the page's commands to the plug-in, the greeting with the stored patch
// and the slot ids, the host and monitor values at each idle tick, sample transfers both ways,
// recording, renders and their delivery, and the handoff inbox.
#include <cstdint>
#include <string>
#include <string_view>

#include "editor/editor_sounds.hpp"
#include "editor/outgoing_sample.hpp"
#include "editor/plugin_web_window.hpp"
#include "editor/recording.hpp"
#include "plugin/monitor_snapshot.hpp"
#include "plugin/plugin_core.hpp"

namespace tolvane {

class TolvaneUI : public PluginWebWindow {
public:
    // Builds the editor of a plug-in instance and loads the page. Editor thread.
    TolvaneUI(WebView& view, EditorHost& host, EditorPlatform& platform, PluginCore& plugin,
              const std::string& pageAddress);
    // Stops a running microphone capture and waits for its thread. Editor thread.
    ~TolvaneUI() override;

    // Passes only "patch" on to the page, and only after the greeting. Editor thread.
    void stateChanged(const char* key, const char* value) override;
    // The host loaded a factory program: the page gets the new parameter values, the new patch
    // and the slot ids, as when it starts. Editor thread.
    void programLoaded();
    // Queue, retired sounds, sample parts, then host, monitor and microphone level. Editor thread.
    void idle() override;

    // Editor thread.
    EditorSounds& sounds() { return sounds_; }

protected:
    void onPluginMessage(const std::string& text) override;
    void onPageReady() override;

private:
    void hostAndMonitorStep();
    void notePreview(std::string_view argument);
    void renderAudio(std::string_view argument);
    void renderPreset(std::string_view argument);
    void sendPatch(const std::string& patch);

    PluginCore& plugin_;
    EditorSounds sounds_;
    OutgoingSample outgoing_;
    Recording recording_;
    bool monitorOn_ = false;
    bool hostSent_ = false;
    MonitorSnapshot lastSnapshot_{};
    uint32_t lastSequence_ = 0;
    double lastMonitorTime_ = 0.0;
    std::string lastMonitorText_;  // the last "windowMonitor" sent: an unchanged one is not sent again
};

// The page's data address when the build carries the page, else "about:blank". Any thread.
std::string editorPageAddress();

}  // namespace tolvane
