#pragma once
// The timeline every voice plays: where each transition lies in frames, and the place (a
// timeline frame) and morph amount heard at an output frame of a note.
#include <array>
#include <cstdint>

#include "engine/engine_constants.hpp"
#include "engine/engine_settings.hpp"
#include "engine/segment_curve.hpp"

namespace tolvane {

struct MorphPoint {
    int32_t segment = 0;
    double amount = 0.0;
};

// Output frames that share one segment: from the first one, the place moves by `step`
// (1 forward, -1 backward in ping-pong, 0 at rest) for each further frame.
struct SegmentRun {
    int32_t segment = 0;
    int64_t frames = 1;
    double position = 0.0;
    double step = 0.0;
    bool free = false;  // free timing: each frame's place comes from its smoothed Morph
};

class Timeline {
public:
    // Lays the transitions of the settings out at a rate and tempo. Audio thread.
    void refresh(const EngineSettings& settings, double rate, double tempo);

    int32_t segmentCount() const { return segmentCount_; }
    int64_t total() const { return total_; }
    int64_t start(int k) const { return starts_[static_cast<std::size_t>(k)]; }
    int64_t length(int k) const { return lengths_[static_cast<std::size_t>(k)]; }
    bool needsSpectra() const { return needsSpectra_; }
    bool lengthsEqual(const Timeline& other) const { return lengths_ == other.lengths_ && total_ == other.total_; }

    // Free timing: the place of a Morph value, total × morph within 0..total - 1. Any thread.
    double freePlace(double morph) const;
    // Synced: the place at output frame `frame` of a note by play mode; 0 before frame 0. Any thread.
    double syncedPlace(const EngineSettings& settings, int64_t frame) const;
    // The transition a place lies in. Any thread.
    int32_t segmentOf(double place) const;
    // A transition's curve laid on the timeline. Any thread.
    SegmentCurve curveOf(const EngineSettings& settings, int32_t segment) const;
    // The transition and morph amount at a place. Any thread.
    MorphPoint morphAt(const EngineSettings& settings, double place) const;
    // Synced: the run of output frames from `frame` (at most `limit`) that keeps its segment and
    // direction; before frame 0 the place rests at 0. Any thread.
    SegmentRun syncedRunAt(const EngineSettings& settings, int64_t frame, int64_t limit) const;

private:
    std::array<int64_t, MAX_TRANSITIONS> starts_{};
    std::array<int64_t, MAX_TRANSITIONS> lengths_{};
    int32_t segmentCount_ = 1;
    int64_t total_ = 0;
    bool needsSpectra_ = false;
};

}  // namespace tolvane
