#pragma once
// "renderaudio" and "renderpreset": reading their arguments and running the render they ask
// for. The caller sends the outcome on: the WAV bytes to the clip saver, a message text to the
// page with windowSaved, nothing at all for ignored input.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

class PluginCore;
class EditorSounds;

// The page's notices when a render fails (sent with windowSaved).
inline constexpr const char* RENDER_MORPH_FAILED = "!The morph could not be rendered: give a source a sound first.";
// The page sends a preset's sounds before the render, so a sound still not found is gone (a kept
// sound file deleted): trying again cannot help.
inline constexpr const char* RENDER_SOUNDS_MISSING = "!A sound of this preset is missing, so the preset cannot be rendered.";
inline constexpr const char* RENDER_PRESET_FAILED = "!The preset could not be rendered.";

// "renderaudio" argument: mode, one space, file name, "|", beats.
struct RenderAudioRequest {
    bool drag = false;      // mode is exactly "drag"; any other mode saves
    std::string fileName;   // between the first space and the last "|"
    double beats = 0.0;     // always > 0
};

// "renderpreset" argument: mode, one space, file name|beats|ids joined by ","|base64 settings.
struct RenderPresetRequest {
    bool drag = false;
    std::string fileName;
    double beats = 0.0;                 // always > 0
    std::vector<std::string> soundIds;  // at most eight, in source order; "" for no sound
    std::string settingsText;           // decoded from base64
};

// The request, or nothing for a malformed argument or a beat count not above 0. Any thread.
std::optional<RenderAudioRequest> parseRenderAudio(std::string_view argument);
// The request, or nothing for a malformed argument or a beat count not above 0. Any thread.
std::optional<RenderPresetRequest> parseRenderPreset(std::string_view argument);

// What a render command produced.
struct RenderOutcome {
    enum Kind { Ignored, Rendered, Failed };
    Kind kind = Ignored;
    bool drag = false;          // Rendered: drag into the host, else save
    std::string fileName;       // Rendered
    std::vector<uint8_t> wav;   // Rendered: encodeWav bytes, stereo 32-bit float
    std::string message;        // Failed: one of the three notices above
};

// Runs "renderaudio": the current morph for the beats asked. Editor thread.
RenderOutcome runRenderAudio(std::string_view argument, PluginCore& plugin);
// Runs "renderpreset": the preset's settings with its sounds found by id. Editor thread.
RenderOutcome runRenderPreset(std::string_view argument, PluginCore& plugin, const EditorSounds& sounds);

}  // namespace tolvane
