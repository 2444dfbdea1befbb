// The timeline: where each transition lies in frames, and what sounds at an output frame.
#include <algorithm>
#include <cmath>

#include "engine/morph_engine.hpp"

namespace tolvane {

namespace {

constexpr double BEATS_PER_BAR = 4.0;
constexpr double SHORTEST_SECONDS = 0.05;
constexpr int64_t SHORTEST_FRAMES = 64;
// Longest transition, about 240 days at 48000 Hz: keeps the sums and doubled totals in range.
constexpr double LONGEST_FRAMES = 1e12;

// Clamps to 0..1; not-a-number gives 0.
double unitClamp(double value) {
    if (!(value > 0.0)) return 0.0;
    return value < 1.0 ? value : 1.0;
}

}  // namespace

void MorphEngine::refreshTimeline() {
    if (!loaded_) return;
    segmentCount_ = std::clamp(settings_.transitionCount, 1, MAX_TRANSITIONS);
    needsSpectra_ = false;
    const bool inSeconds = settings_.params[ParamLengthUnit] == 1.0;
    int64_t start = 0;
    for (int k = 0; k < segmentCount_; ++k) {
        const TransitionSettings& transition = settings_.transitions[static_cast<std::size_t>(k)];
        double seconds = inSeconds ? transition.length : transition.length * BEATS_PER_BAR * 60.0 / tempo_;
        if (!(seconds >= SHORTEST_SECONDS)) seconds = SHORTEST_SECONDS;
        const double frames = std::min(std::floor(seconds * rate_ + 0.5), LONGEST_FRAMES);
        const int64_t length = std::max(static_cast<int64_t>(frames), SHORTEST_FRAMES);
        starts_[static_cast<std::size_t>(k)] = start;
        lengths_[static_cast<std::size_t>(k)] = length;
        start += length;
        if (transition.type == Spectral || transition.type == Vocoder) needsSpectra_ = true;
    }
    total_ = start;
}

double MorphEngine::positionAt(int64_t frame) const {
    if (total_ <= 0) return 0.0;
    const double total = static_cast<double>(total_);
    if (settings_.params[ParamSync] == 0.0) {
        // Free-running: Morph places the position; below 0 it rests at the start.
        const double place = std::min(total * freeMorph_, total - 1.0);
        return place > 0.0 ? place : 0.0;
    }
    if (frame < 0) return 0.0;
    const double modeValue = settings_.params[ParamPlayMode];
    const int mode = (modeValue >= 1.0 && modeValue < 3.0) ? static_cast<int>(modeValue) : 0;
    if (mode == 1) {  // ping-pong
        const int64_t p = frame % (2 * total_);
        return static_cast<double>(p < total_ ? p : 2 * total_ - 1 - p);
    }
    if (mode == 2) return static_cast<double>(std::min(frame, total_ - 1));  // once
    return static_cast<double>(frame % total_);                               // loop
}

MorphPoint MorphEngine::morphAt(double position) const {
    MorphPoint point;
    for (int k = segmentCount_ - 1; k >= 1; --k) {
        if (static_cast<double>(starts_[static_cast<std::size_t>(k)]) <= position) {
            point.segment = k;
            break;
        }
    }
    const std::size_t segment = static_cast<std::size_t>(point.segment);
    const TransitionSettings& transition = settings_.transitions[segment];
    const double length = static_cast<double>(lengths_[segment]);
    const double share =
        length > 0.0 ? unitClamp((position - static_cast<double>(starts_[segment])) / length) : 0.0;
    const int points = std::clamp(transition.tableLength, 2, TABLE_CAPACITY);
    const double scaled = share * static_cast<double>(points - 1);
    const int i = static_cast<int>(std::floor(scaled));
    const int next = std::min(i + 1, points - 1);
    const double low = transition.table[static_cast<std::size_t>(i)];
    const double high = transition.table[static_cast<std::size_t>(next)];
    point.amount = unitClamp(low + (high - low) * (scaled - static_cast<double>(i)));
    return point;
}

}  // namespace tolvane
