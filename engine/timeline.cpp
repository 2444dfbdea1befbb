// The timeline: where each transition lies in frames, and what sounds at an output frame.
#include "engine/timeline.hpp"

#include <algorithm>
#include <cmath>

namespace tolvane {

namespace {

constexpr double BEATS_PER_BAR = 4.0;
constexpr double SHORTEST_SECONDS = 0.05;
constexpr int64_t SHORTEST_FRAMES = 64;
// Longest transition, about 240 days at 48000 Hz: keeps the sums and doubled totals in range.
constexpr double LONGEST_FRAMES = 1e12;

int playModeOf(const EngineSettings& settings) {
    const double modeValue = settings.params[ParamPlayMode];
    return (modeValue >= 1.0 && modeValue < 3.0) ? static_cast<int>(modeValue) : 0;
}

}  // namespace

void Timeline::refresh(const EngineSettings& settings, double rate, double tempo) {
    segmentCount_ = std::clamp(settings.transitionCount, 1, MAX_TRANSITIONS);
    needsSpectra_ = false;
    const bool inSeconds = settings.params[ParamLengthUnit] == 1.0;
    int64_t start = 0;
    for (int k = 0; k < segmentCount_; ++k) {
        const TransitionSettings& transition = settings.transitions[static_cast<std::size_t>(k)];
        double seconds = inSeconds ? transition.length : transition.length * BEATS_PER_BAR * 60.0 / tempo;
        if (!(seconds >= SHORTEST_SECONDS)) seconds = SHORTEST_SECONDS;
        const double frames = std::min(std::floor(seconds * rate + 0.5), LONGEST_FRAMES);
        const int64_t length = std::max(static_cast<int64_t>(frames), SHORTEST_FRAMES);
        starts_[static_cast<std::size_t>(k)] = start;
        lengths_[static_cast<std::size_t>(k)] = length;
        start += length;
        if (transition.type == Spectral || transition.type == Vocoder) needsSpectra_ = true;
    }
    total_ = start;
}

double Timeline::freePlace(double morph) const {
    const double total = static_cast<double>(total_);
    const double place = std::min(total * morph, total - 1.0);
    return place > 0.0 ? place : 0.0;
}

double Timeline::syncedPlace(const EngineSettings& settings, int64_t frame) const {
    if (total_ <= 0 || frame < 0) return 0.0;
    const int mode = playModeOf(settings);
    if (mode == 1) {  // ping-pong
        const int64_t p = frame % (2 * total_);
        return static_cast<double>(p < total_ ? p : 2 * total_ - 1 - p);
    }
    if (mode == 2) return static_cast<double>(std::min(frame, total_ - 1));  // once
    return static_cast<double>(frame % total_);                               // loop
}

int32_t Timeline::segmentOf(double place) const {
    for (int k = segmentCount_ - 1; k >= 1; --k) {
        if (static_cast<double>(starts_[static_cast<std::size_t>(k)]) <= place) return k;
    }
    return 0;
}

SegmentCurve Timeline::curveOf(const EngineSettings& settings, int32_t segment) const {
    const std::size_t k = static_cast<std::size_t>(segment);
    return SegmentCurve::of(settings.transitions[k], starts_[k], lengths_[k]);
}

MorphPoint Timeline::morphAt(const EngineSettings& settings, double place) const {
    MorphPoint point;
    point.segment = segmentOf(place);
    point.amount = curveOf(settings, point.segment).amountAt(place);
    return point;
}

SegmentRun Timeline::syncedRunAt(const EngineSettings& settings, int64_t frame, int64_t limit) const {
    SegmentRun run;
    run.frames = std::max<int64_t>(limit, 1);
    if (total_ <= 0 || frame < 0) {
        // The place rests at 0 until the note's frame 0.
        run.position = 0.0;
        run.segment = 0;
        if (total_ > 0) run.frames = std::min(run.frames, -frame);
        return run;
    }
    const int mode = playModeOf(settings);
    int64_t place = 0;
    if (mode == 1) {
        const int64_t p = frame % (2 * total_);
        if (p < total_) {
            place = p;
            run.step = 1.0;
        } else {
            place = 2 * total_ - 1 - p;
            run.step = -1.0;
        }
    } else if (mode == 2) {
        place = std::min(frame, total_ - 1);
        run.step = frame < total_ - 1 ? 1.0 : 0.0;
    } else {
        place = frame % total_;
        run.step = 1.0;
    }
    run.segment = segmentOf(static_cast<double>(place));
    const std::size_t k = static_cast<std::size_t>(run.segment);
    const int64_t low = run.segment == 0 ? 0 : starts_[k];
    const int64_t high = run.segment == segmentCount_ - 1 ? total_ : starts_[k] + lengths_[k];
    int64_t left = run.frames;  // frames the place keeps its direction and its segment
    if (run.step < 0.0) {
        left = place - low + 1;
    } else if (run.step > 0.0) {
        // Once mode comes to rest on the last frame; the others run to the segment's end.
        left = (mode == 2 ? std::min(high, total_ - 1) : high) - place;
    }
    run.position = static_cast<double>(place);
    run.frames = std::min(run.frames, left);
    return run;
}

}  // namespace tolvane
