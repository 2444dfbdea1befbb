#include "editor/editor_sounds.hpp"

#include <memory>
#include <utility>

#include "sounds/number_text.hpp"
#include "sounds/preset_sample_file.hpp"

namespace tolvane {

void EditorSounds::sampleEnd() {
    std::optional<FinishedSample> finished = incoming_.finishIncomingSample();
    if (!finished) return;
    if (finished->forPreset) {
        presetSounds_.store(std::make_shared<const SoundData>(std::move(finished->sound)));
        return;
    }
    if (finished->slot < 0 || finished->slot >= SLOT_COUNT) return;  // no such slot: assembled, then dropped
    plugin_.putTransferredSound(static_cast<uint32_t>(finished->slot), std::move(finished->sound));
}

void EditorSounds::sourceUse(std::string_view argument) {
    const std::size_t space = argument.find(' ');
    if (space == std::string_view::npos) return;
    const int64_t slot = leadingInt64(argument);
    if (slot < 0 || slot >= SLOT_COUNT) return;
    plugin_.useSourceSound(static_cast<uint32_t>(slot), std::string(argument.substr(space + 1)));
}

void EditorSounds::sourceClear(std::string_view argument) {
    const int64_t slot = leadingInt64(argument);
    if (slot < 0 || slot >= SLOT_COUNT) return;
    plugin_.clearSourceSound(static_cast<uint32_t>(slot));
}

void EditorSounds::keepSample(std::string_view id) {
    if (SoundRef sound = plugin_.findSourceSound(std::string(id))) writePresetSampleFile(*sound);
}

SoundRef EditorSounds::findSound(const std::string& id, std::string* problem) const {
    if (id.empty()) return nullptr;
    if (SoundRef sound = plugin_.findSourceSound(id)) return sound;
    if (SoundRef sound = presetSounds_.find(id)) return sound;
    if (latestRecording_ && latestRecording_->id == id) return latestRecording_;
    SoundData sound;
    if (readPresetSampleFile(id, sound)) return std::make_shared<const SoundData>(std::move(sound));
    if (handoffReader_ && id.rfind("handoff-", 0) == 0) {
        SoundData handoff;
        std::string reason;
        if (handoffReader_(id, handoff, reason)) {
            handoff.id = id;
            return std::make_shared<const SoundData>(std::move(handoff));
        }
        if (problem) *problem = reason;
    }
    return nullptr;
}

}  // namespace tolvane
