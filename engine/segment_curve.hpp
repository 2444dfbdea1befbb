#pragma once
// One transition's curve, ready to give the morph amount at a timeline position. morphAt and
// the output stage both use it, so a frame rendered a run at a time gets the very same amount.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "engine/engine_settings.hpp"

namespace tolvane {

struct SegmentCurve {
    double start = 0.0;
    double length = 0.0;
    double lastPoint = 1.0;  // table points - 1, as a double
    int lastIndex = 1;       // table points - 1
    const float* table = nullptr;

    // The curve of a transition that starts at `start` and lasts `length` frames. Any thread.
    static SegmentCurve of(const TransitionSettings& transition, int64_t start, int64_t length) {
        SegmentCurve curve;
        curve.start = static_cast<double>(start);
        curve.length = static_cast<double>(length);
        curve.lastIndex = std::clamp(transition.tableLength, 2, TABLE_CAPACITY) - 1;
        curve.lastPoint = static_cast<double>(curve.lastIndex);
        curve.table = transition.table.data();
        return curve;
    }

    // Clamps to 0..1; not-a-number gives 0. Any thread.
    static double unitClamp(double value) {
        if (!(value > 0.0)) return 0.0;
        return value < 1.0 ? value : 1.0;
    }

    // The amount at a position: the table read at the position's share of the transition,
    // linearly between points, clamped to 0..1. Any thread.
    double amountAt(double position) const {
        const double share = length > 0.0 ? unitClamp((position - start) / length) : 0.0;
        return amountAtScaled(share * lastPoint);
    }

    // The amount at `scaled`, the share times lastPoint. Any thread.
    double amountAtScaled(double scaled) const {
        const int i = static_cast<int>(scaled);  // floor: scaled is 0 or more
        const int next = std::min(i + 1, lastIndex);
        const double low = table[static_cast<std::size_t>(i)];
        const double high = table[static_cast<std::size_t>(next)];
        return unitClamp(low + (high - low) * (scaled - static_cast<double>(i)));
    }

    // out[j] = amountAt(position + step * (first + j)) for j below n, the divisions four at a
    // time where the processor can. Any thread.
    void amountsAt(double position, double step, int64_t first, int n, double* out) const;
};

}  // namespace tolvane
