#include "editor/render_commands.hpp"

#include "editor/editor_sounds.hpp"
#include "plugin/plugin_core.hpp"
#include "sounds/base64.hpp"
#include "sounds/number_text.hpp"
#include "sounds/wav_writer.hpp"

namespace tolvane {
namespace {

std::vector<std::string_view> splitAt(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = text.find(separator, from);
        if (at == std::string_view::npos) {
            parts.push_back(text.substr(from));
            return parts;
        }
        parts.push_back(text.substr(from, at - from));
        from = at + 1;
    }
}

RenderOutcome rendered(bool drag, std::string fileName, const RenderResult& result) {
    RenderOutcome outcome;
    outcome.kind = RenderOutcome::Rendered;
    outcome.drag = drag;
    outcome.fileName = std::move(fileName);
    outcome.wav = encodeWav(result.left, result.right, result.sampleRate);
    return outcome;
}

RenderOutcome failed(const char* message) {
    RenderOutcome outcome;
    outcome.kind = RenderOutcome::Failed;
    outcome.message = message;
    return outcome;
}

}  // namespace

std::optional<RenderAudioRequest> parseRenderAudio(std::string_view argument) {
    const std::size_t space = argument.find(' ');
    const std::size_t bar = argument.rfind('|');
    if (space == std::string_view::npos || bar == std::string_view::npos || bar < space) return std::nullopt;
    const double beats = leadingDouble(argument.substr(bar + 1));
    if (!(beats > 0.0)) return std::nullopt;
    RenderAudioRequest request;
    request.drag = argument.substr(0, space) == "drag";
    request.fileName = std::string(argument.substr(space + 1, bar - space - 1));
    request.beats = beats;
    return request;
}

std::optional<RenderPresetRequest> parseRenderPreset(std::string_view argument) {
    const std::size_t space = argument.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    const std::vector<std::string_view> fields = splitAt(argument.substr(space + 1), '|');
    if (fields.size() != 4) return std::nullopt;
    const double beats = leadingDouble(fields[1]);
    if (!(beats > 0.0)) return std::nullopt;

    RenderPresetRequest request;
    request.drag = argument.substr(0, space) == "drag";
    request.fileName = std::string(fields[0]);
    request.beats = beats;
    for (std::string_view id : splitAt(fields[2], ',')) {
        if (request.soundIds.size() == 8) break;
        request.soundIds.emplace_back(id);
    }
    request.settingsText = base64DecodeText(fields[3]);
    return request;
}

RenderOutcome runRenderAudio(std::string_view argument, PluginCore& plugin) {
    const std::optional<RenderAudioRequest> request = parseRenderAudio(argument);
    if (!request) return {};
    RenderResult result;
    if (!plugin.renderCurrentMorph(request->beats, result)) return failed(RENDER_MORPH_FAILED);
    return rendered(request->drag, request->fileName, result);
}

RenderOutcome runRenderPreset(std::string_view argument, PluginCore& plugin, const EditorSounds& sounds) {
    const std::optional<RenderPresetRequest> request = parseRenderPreset(argument);
    if (!request) return {};
    RenderSounds found{};
    for (std::size_t i = 0; i < request->soundIds.size(); ++i) {
        const std::string& id = request->soundIds[i];
        if (id.empty()) continue;
        found[i] = sounds.findSound(id);
        if (!found[i]) return failed(RENDER_SOUNDS_MISSING);
    }
    RenderResult result;
    if (!plugin.renderSettingsText(request->beats, request->settingsText, found, result))
        return failed(RENDER_PRESET_FAILED);
    return rendered(request->drag, request->fileName, result);
}

}  // namespace tolvane
