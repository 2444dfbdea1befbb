#pragma once
// The editor's side of the source slots: sounds the page sends in parts, the preset sound
// cache, the latest recorded take, and the lookup of a sound by id for fetches and renders.
#include <functional>
#include <string>
#include <string_view>

#include "plugin/plugin_core.hpp"
#include "sounds/incoming_sample.hpp"
#include "sounds/preset_sound_cache.hpp"
#include "sounds/sound_data.hpp"

namespace tolvane {

class EditorSounds {
public:
    // Fills a sound for an id the handoff inbox knows; false (with a reason when there is one)
    // when it does not.
    using HandoffReader = std::function<bool(const std::string& id, SoundData& sound, std::string& problem)>;

    // Editor thread.
    explicit EditorSounds(PluginCore& plugin) : plugin_(plugin) {}

    // "samplebegin": slot|id|rate|channels|frames|base64 name. Editor thread.
    void sampleBegin(std::string_view argument) { incoming_.beginIncomingSample(argument, false); }
    // "presetsamplebegin": id|rate|channels|frames|base64 name. Editor thread.
    void presetSampleBegin(std::string_view argument) { incoming_.beginIncomingSample(argument, true); }
    // "samplepart": base64 of raw sample bytes. Editor thread.
    void samplePart(std::string_view argument) { incoming_.appendIncomingSample(argument); }
    // "sampleend": puts the finished sound into its slot or the preset cache. Editor thread.
    void sampleEnd();
    // "sourceuse": slot, a space, id. Editor thread.
    void sourceUse(std::string_view argument);
    // "sourceclear": slot. Editor thread.
    void sourceClear(std::string_view argument);
    // "keepsample": writes the preset sample file of a slot's sound with this id. Editor thread.
    void keepSample(std::string_view id);

    // The sound with this id from the slots, the preset cache, the latest take, a preset sample
    // file or the handoff inbox, in that order; null when none has it, with the handoff reader's
    // reason in `problem` (when given) for a handoff sound it could not take. Editor thread.
    SoundRef findSound(const std::string& id, std::string* problem = nullptr) const;

    // Editor thread.
    void setLatestRecording(SoundRef take) { latestRecording_ = std::move(take); }
    SoundRef latestRecording() const { return latestRecording_; }
    void setHandoffReader(HandoffReader reader) { handoffReader_ = std::move(reader); }
    PresetSoundCache& presetSounds() { return presetSounds_; }
    const IncomingSample& incoming() const { return incoming_; }

private:
    PluginCore& plugin_;
    IncomingSample incoming_;
    PresetSoundCache presetSounds_;
    SoundRef latestRecording_;
    HandoffReader handoffReader_;
};

}  // namespace tolvane
