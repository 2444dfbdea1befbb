#pragma once
// Lanes of eight bins of a packed stereo spectrum, read channel by channel, and the Vocoder's
// envelope ratios made from them: the parts of the bin blend that the Spectral and Vocoder
// rules share, inlined into each of its code paths.
#include <algorithm>
#include <cstdint>

#include "engine/engine_constants.hpp"
#include "engine/fourier_bins.hpp"
#include "engine/fourier_levels.hpp"
#include "engine/simd_paths.hpp"

namespace tolvane {

constexpr int LANE_BINS = FFT_SIZE / 2;  // bins 0..1023 go eight at a time, bin 1024 alone

// Where a run of eight bins lies: bins 0..7 (bin 0 has no mirror), any later run below 1024,
// or bin 1024 alone in lane 0 with the other lanes empty.
enum class Run { First, Middle, Last };

// Eight bins of one channel of one source.
struct Bins {
    Float8 re, im;
};

TOLVANE_ALWAYS_INLINE Float8 powerOf(const Bins& b) { return b.re * b.re + b.im * b.im; }

// Entries FFT_SIZE - k for k = k0..k0+7 (k0 a multiple of 8), entry 0 standing for FFT_SIZE.
template <Run At>
TOLVANE_ALWAYS_INLINE Float8 mirrored(const float* x, int k0) {
    if (At == Run::First) {
        const Float8 top = reversed8(load8(x + FFT_SIZE - 8));  // entries 2047 down to 2040
        return __builtin_shufflevector(splat8(x[0]), top, 0, 8, 9, 10, 11, 12, 13, 14);
    }
    return reversed8(load8(x + FFT_SIZE - 7 - k0));
}

// One channel's bins k0..k0+7 of a packed spectrum: bin k and its mirror m = (2048 - k) mod 2048
// give left = ((re[k] + re[m]) / 2, (im[k] - im[m]) / 2), right = ((im[k] + im[m]) / 2, (re[m] -
// re[k]) / 2).
template <Run At, bool Right>
TOLVANE_ALWAYS_INLINE Bins channelAt(const float* re, const float* im, int k0) {
    if (At == Run::Last) {  // bin 1024 is its own mirror
        Float8 v{};
        v[0] = Right ? im[LANE_BINS] : re[LANE_BINS];
        return {v, Float8{}};
    }
    const Float8 r = load8(re + k0), i = load8(im + k0);
    const Float8 rm = mirrored<At>(re, k0), imm = mirrored<At>(im, k0);
    if (Right) return {(i + imm) * 0.5f, (rm - r) * 0.5f};
    return {(r + rm) * 0.5f, (i - imm) * 0.5f};
}

// Entries k0..k0+7 of x, or entry 1024 alone in lane 0.
template <Run At>
TOLVANE_ALWAYS_INLINE Float8 binsAt(const float* x, int k0) {
    if (At != Run::Last) return load8(x + k0);
    Float8 v{};
    v[0] = x[LANE_BINS];
    return v;
}

template <Run At>
TOLVANE_ALWAYS_INLINE void storeBins(float* x, int k0, Float8 v) {
    if (At == Run::Last) {
        x[LANE_BINS] = v[0];
    } else {
        store8(x + k0, v);
    }
}

// The four channels' levels at bins k0..k0+7, in the order of SpectralBinBuffers::levels.
template <class Sqrt, Run At>
TOLVANE_ALWAYS_INLINE void levelsAt(const float* re, const float* im, const float* re2,
                                    const float* im2, int k0, float* const* levels) {
    const Float8 powers[4] = {powerOf(channelAt<At, false>(re, im, k0)), powerOf(channelAt<At, true>(re, im, k0)),
                              powerOf(channelAt<At, false>(re2, im2, k0)), powerOf(channelAt<At, true>(re2, im2, k0))};
    for (int j = 0; j < 4; ++j) {
        Float8 level;
        Sqrt::of(powers[j], level);
        storeBins<At>(levels[j], k0, level);
    }
}

// envelopeOf from the prefix sums, eight bins at a time where no neighbourhood is cut by the
// ends of the bins: there a run's neighbourhood widths differ by at most one, so each bound is
// one of two runs of consecutive prefix sums. The same operations as envelopeOf.
TOLVANE_ALWAYS_INLINE void envelopeFromPrefix(const float* prefix, const SpectralBinBuffers& b,
                                              float* envelope) {
    const auto one = [&](int k) {
        envelope[k] = (prefix[b.envelopeEnd[k]] - prefix[b.envelopeLow[k]]) / b.envelopeCount[k];
    };
    for (int k = 0; k < 8; ++k) one(k);
    for (int k0 = 8; k0 < b.envelopeLanesEnd; k0 += 8) {
        const int x = b.envelopeWidth[k0];
        Mask8 widths;
        std::memcpy(&widths, b.envelopeWidth.data() + k0, sizeof widths);
        const Mask8 wider = widths > x;
        const Float8 end = select8(wider, load8(prefix + k0 + x + 3), load8(prefix + k0 + x + 2));
        const Float8 low = select8(wider, load8(prefix + k0 - x - 2), load8(prefix + k0 - x - 1));
        store8(envelope + k0, (end - low) / load8(b.envelopeCount.data() + k0));
    }
    for (int k = b.envelopeLanesEnd; k < FFT_BINS; ++k) one(k);
}

// The Vocoder's envelope ratios of both channels: the first sound's envelope over the second's,
// the latter never below RELATIVE_ENVELOPE_GUARD times the frame's largest value of it, plus
// ENVELOPE_GUARD.
template <class Sqrt>
TOLVANE_ALWAYS_INLINE void envelopeRatios(const float* re, const float* im, const float* re2,
                                          const float* im2, SpectralBinBuffers& b) {
    float* levels[4] = {b.levels[0].data(), b.levels[1].data(), b.levels[2].data(), b.levels[3].data()};
    levelsAt<Sqrt, Run::First>(re, im, re2, im2, 0, levels);
    for (int k0 = 8; k0 < LANE_BINS; k0 += 8) levelsAt<Sqrt, Run::Middle>(re, im, re2, im2, k0, levels);
    levelsAt<Sqrt, Run::Last>(re, im, re2, im2, LANE_BINS, levels);

    // The four prefix sums side by side, each summed in float bin by bin.
    float* prefix[4] = {b.prefix[0].data(), b.prefix[1].data(), b.prefix[2].data(), b.prefix[3].data()};
    float sum[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int j = 0; j < 4; ++j) prefix[j][0] = 0.0f;
    for (int k = 0; k < FFT_BINS; ++k) {
        for (int j = 0; j < 4; ++j) {
            sum[j] += levels[j][k];
            prefix[j][k + 1] = sum[j];
        }
    }
    for (int j = 0; j < 4; ++j) envelopeFromPrefix(prefix[j], b, b.envelopes[j].data());

    Float8 most{};
    float largest = std::max(b.envelopes[2][LANE_BINS], b.envelopes[3][LANE_BINS]);
    for (int j = 2; j < 4; ++j) {
        for (int k0 = 0; k0 < LANE_BINS; k0 += 8) {
            const Float8 e = load8(b.envelopes[j].data() + k0);
            most = select8(e > most, e, most);
        }
    }
    for (int l = 0; l < 8; ++l) largest = std::max(largest, most[l]);
    const Float8 guard = splat8(static_cast<float>(RELATIVE_ENVELOPE_GUARD) * largest);
    const Float8 floor = splat8(static_cast<float>(ENVELOPE_GUARD));
    for (int c = 0; c < 2; ++c) {
        const float* envelopeA = b.envelopes[c].data();
        const float* envelopeB = b.envelopes[2 + c].data();
        float* ratio = b.ratios[c].data();
        for (int k0 = 0; k0 < LANE_BINS; k0 += 8) {
            const Float8 e = load8(envelopeB + k0);
            store8(ratio + k0, load8(envelopeA + k0) / (select8(e > guard, e, guard) + floor));
        }
        const float e = std::max(envelopeB[LANE_BINS], guard[0]);
        ratio[LANE_BINS] = envelopeA[LANE_BINS] / (e + floor[0]);
    }
}

}  // namespace tolvane
