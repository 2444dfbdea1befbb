#pragma once
// Takes of up to 60 seconds from the plug-in's sidechain or from a microphone: the "record" and
// "micdevices" commands, the level messages and the latest take.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "editor/editor_sounds.hpp"
#include "editor/mic_capture.hpp"
#include "platform/microphone.hpp"
#include "plugin/plugin_core.hpp"

namespace tolvane {

class Recording {
public:
    using Send = std::function<void(std::string_view name, std::string_view text)>;
    using Clock = std::function<double()>;  // seconds of a steady clock

    // Editor thread.
    Recording(PluginCore& plugin, EditorSounds& sounds, Microphones& microphones, Clock clock, Send send)
        : plugin_(plugin),
          sounds_(sounds),
          microphones_(microphones),
          capture_(microphones),
          clock_(std::move(clock)),
          send_(std::move(send)) {}

    // "record": start, stop, cancel or "mic " + Base64 device id. Editor thread.
    void command(std::string_view argument);
    // "micdevices": sends the device list. Editor thread.
    void sendDevices();
    // Sends the microphone level at most 30 times a second while a microphone records. Editor thread.
    void levelStep();
    // Stops a running capture and waits for its thread (the editor closes). Editor thread.
    void stopCapture() { capture_.stop(); }

    // Editor thread.
    bool micActive() const { return micActive_; }

private:
    void endMicrophone();
    void openMicrophone(std::string_view encodedId);
    void takeRecording();

    PluginCore& plugin_;
    EditorSounds& sounds_;
    Microphones& microphones_;
    MicCapture capture_;
    Clock clock_;
    Send send_;
    bool micActive_ = false;
    double lastMicLevelTime_ = 0.0;
    int32_t recordingCounter_ = 0;
};

}  // namespace tolvane
