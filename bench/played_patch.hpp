#pragma once
// A patch played through the plug-in's block loop the way a host plays it: four stereo sources
// of tones and noise (three seconds, looped), three one-bar transitions of one type, the given
// number of voices. The whole block (parameters, tempo, MIDI, render) is what a host waits for.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine_settings.hpp"
#include "plugin/offline_render.hpp"
#include "plugin/plugin_core.hpp"

namespace tolvane::bench {

constexpr double RATE = 48000.0;
constexpr int PATCH_TRANSITIONS = 3;

// One MIDI message of a block, at a frame.
struct MidiMessage {
    uint32_t frame = 0;
    uint32_t size = 3;
    std::array<uint8_t, 3> bytes{};
};

// The patch's settings text: three transitions of `type`, a `voices` line above one voice.
// Benchmark thread.
std::string patchSettingsText(int32_t type, int32_t voices);
// The four sources, built once and shared. Benchmark thread.
const RenderSounds& patchSounds();

class PlayedPatch {
public:
    // A core with the patch's sounds and settings taken in; Free timing when `freeTiming`, Morph
    // at 0.5. Benchmark thread.
    PlayedPatch(int32_t type, int32_t voices, bool freeTiming);

    // Sets a parameter as the host does before a block (a plain value). Benchmark thread.
    void setParameter(uint32_t index, float value) { core_->setParameterValue(index, value); }
    // One whole block: begin (tempo), the messages, render. Benchmark thread.
    void block(uint32_t frames, double tempo, const MidiMessage* messages = nullptr, uint32_t count = 0);
    // Plays `frames` frames in blocks of `blockFrames` or fewer without messages; gives the
    // largest sample. Benchmark thread.
    float play(int64_t frames, uint32_t blockFrames, double tempo = 120.0);
    // The last block's largest sample, left or right. Benchmark thread.
    float peak(uint32_t frames) const;
    const float* left() const { return left_.data(); }

private:
    std::unique_ptr<PluginCore> core_;
    std::vector<float> inLeft_, inRight_, left_, right_;
};

// A note on or off of `key` on channel 1 at frame 0. Benchmark thread.
MidiMessage noteOn(uint8_t key, uint8_t velocity = 100);
MidiMessage noteOff(uint8_t key);

}  // namespace tolvane::bench
