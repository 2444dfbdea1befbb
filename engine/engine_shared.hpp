#pragma once
// What every voice of the engine reads and none of them changes: the output rate and tempo, the
// settings and the timeline laid out from them, and the sources with the windows they play in.
#include <array>
#include <cmath>
#include <cstdint>

#include "engine/engine_settings.hpp"
#include "engine/source_view.hpp"
#include "engine/timeline.hpp"

namespace tolvane {

// Where a slot's source plays, and how many frames of it pass per output frame at pitch 0.
struct SlotWindow {
    int64_t from = 0;
    int64_t to = 0;
    double rateRatio = 1.0;  // the sound's rate over the output rate
    double pitch = 0.0;      // the source's own pitch in semitones
};

struct EngineShared {
    double rate = 48000.0;
    double tempo = 120.0;
    EngineSettings settings{};
    bool loaded = false;
    Timeline timeline;
    std::array<SourceView, SLOT_COUNT> views{};
    std::array<SlotWindow, SLOT_COUNT> windows{};
    uint64_t windowsVersion = 0;  // counts the changes of the windows
    double morphStep = 0.0;  // share of the gap to its target the smoothed Morph closes per frame
    double bendStep = 0.0;   // the same for the pitch bend
    // Frames between a change that makes the look-ahead again and the first frame made again.
    int64_t remakeDelay = 256;

    bool freeTiming() const { return settings.params[ParamSync] == 0.0; }
    // The smoothed Morph one frame on from `morph` towards `target` (snapped to it when within
    // 1e-9). Any thread.
    double nextMorph(double morph, double target) const {
        const double next = morph + (target - morph) * morphStep;
        return std::fabs(target - next) < 1e-9 ? target : next;
    }
    // Frames a slot's source moves per output frame at `semitones` (the voice's pitch). Any thread.
    double stepOf(int slot, double semitones) const;
};

}  // namespace tolvane
