#pragma once
// Renders a morph offline in a private engine: the whole result in memory, as fast as it goes.
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/engine_settings.hpp"
#include "sounds/sound_data.hpp"

namespace tolvane {

struct RenderResult {
    std::vector<float> left, right;
    double sampleRate = 48000.0;
};

using RenderSounds = std::array<SoundRef, 8>;
// Told the share 0..1 done now and then during a render.
using RenderProgress = std::function<void(double share)>;

// Plays `beats` beats of the settings with one held note 60 at velocity 1 from frame 0; fails
// when no sound is given, the length rounds to 0 frames or exceeds 600 seconds. Non-audio threads.
bool renderOffline(const EngineSettings& settings, const RenderSounds& sounds, double beats, double rate,
                   double bpm, RenderResult& out, const RenderProgress& progress = nullptr);

}  // namespace tolvane
