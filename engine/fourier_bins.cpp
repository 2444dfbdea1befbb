// The per-bin spectral and vocoder blend of one frame, eight bins at a time in float. Levels
// blend as powers of their bins' powers (no square roots), the loudness sums are gathered as the
// bins are scaled, and the result is packed as it is made.
#include "engine/fourier_bins.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/fourier_envelopes.hpp"
#include "engine/fourier_levels.hpp"
#include "engine/simd_paths.hpp"

#if TOLVANE_HAS_AVX2_PATH
#include <immintrin.h>
#endif

namespace tolvane {
namespace {

using levelmath::blendScale;
using levelmath::expLanes;
using levelmath::keepIf;
using levelmath::logLanes;
using levelmath::ratioTerm;

// Turns two packed stereo spectra into one, a channel at a time. blendSpectra sends each channel
// through splitting, blending and loudness correction, then packs both results and fills in the
// mirrored bins. Levels are blended by a rule, while each output bin keeps the phase of one source
// rather than a mix. The Vocoder type uses two of the rules, one for each half of the amount
// range. All stages work in one SpectralBinBuffers that the second channel overwrites, so their
// order matters and two calls must not share a set at the same time.
enum class BlendRule { Spectral, VocoderLow, VocoderHigh };

constexpr float POWER_FLOOR = static_cast<float>(LEVEL_FLOOR * LEVEL_FLOOR);

// The frame's blend: the rule's share s of the second term, 1 - s, and their squares.
struct Blend {
    float s, rest, s2, rest2;
};

// A channel's energy sums, lane by lane: of the first source, the second, and the result.
struct Energies {
    Float8 a{}, b{}, out{};
};

// The sum of the blend's terms over the used bin's term, whose power 1 / 0.35 scales the bin in
// use (the second source's where useB) to the blended level: blendLevels(a, x, s) / used, x the
// second level (Spectral) or the voiced one, E b with E the envelope ratio (Vocoder). With r the
// other level over the used one, to the power 0.35, the sum is (1 - s) + s r or (1 - s) r + s,
// times e^extraLog; 0 where the used level is at or below the floor.
template <BlendRule Rule>
TOLVANE_ALWAYS_INLINE Float8 termsOf(Float8 pA, Float8 pB, Float8 ratio, const Blend& f,
                                     Mask8& useB, Float8& extraLog) {
    if (Rule == BlendRule::Spectral) {
        useB = f.s2 * pB > f.rest2 * pA;  // s b > (1 - s) a
        const Float8 pU = useB ? pB : pA, pX = useB ? pA : pB;
        const Float8 r = ratioTerm(pX, pU, Float8{}, pU > POWER_FLOOR);
        return keepIf(pU > POWER_FLOOR, useB ? f.rest * r + f.s : f.rest + f.s * r);
    }
    const Mask8 voiced = ratio > 0.0f;
    const Float8 logTerm = static_cast<float>(SPECTRAL_POWER) * logLanes<true>(ratio);  // of E^0.35
    if (Rule == BlendRule::VocoderHigh) {  // every bin from the second sound
        useB = pB == pB;
        const Float8 term = keepIf(voiced, expLanes(logTerm));
        return keepIf(pB > POWER_FLOOR, f.rest * term + f.s);
    }
    useB = f.s2 * (ratio * ratio) * pB > f.rest2 * pA;  // s E b > (1 - s) a
    const Float8 pU = useB ? pB : pA, pX = useB ? pA : pB;
    // Against a, the voiced term over a's is E^0.35 (b / a)^0.35. Against b, the sum of the terms
    // over b's is (1 - s) (a / b)^0.35 + s E^0.35, taken as E^0.35 times ((1 - s) (a / b)^0.35 /
    // E^0.35 + s): one exponential less.
    const Float8 r = ratioTerm(pX, pU, useB ? -logTerm : logTerm, (pU > POWER_FLOOR) & (useB | voiced));
    extraLog = useB ? logTerm : Float8{};
    return keepIf(pU > POWER_FLOOR, useB ? f.rest * r + f.s : f.rest + f.s * r);
}

// The blend runs in three passes over the bins, each with a short chain of dependent steps, so
// the processor overlaps many bins: the sums of the terms (and which source each bin takes), the
// logarithms of the scales, then the scaled and packed bins with their energy sums.

// Pass 1: both channels' sums at bins k0..k0+7.
template <BlendRule Rule, Run At>
TOLVANE_ALWAYS_INLINE void termsAt(const float* re, const float* im, const float* re2,
                                   const float* im2, int k0, SpectralBinBuffers& b, const Blend& f) {
    for (int c = 0; c < 2; ++c) {
        const Bins first = c ? channelAt<At, true>(re, im, k0) : channelAt<At, false>(re, im, k0);
        const Bins second = c ? channelAt<At, true>(re2, im2, k0) : channelAt<At, false>(re2, im2, k0);
        const Float8 ratio = Rule == BlendRule::Spectral ? Float8{} : binsAt<At>(b.ratios[c].data(), k0);
        Mask8 useB;
        Float8 extraLog{};
        const Float8 y = termsOf<Rule>(powerOf(first), powerOf(second), ratio, f, useB, extraLog);
        storeBins<At>(b.terms[c].data(), k0, y);
        storeBins<At>(b.useSecond[c].data(), k0, reinterpret_cast<Float8>(useB));
        if (Rule == BlendRule::VocoderLow) storeBins<At>(b.exponents[c].data(), k0, extraLog);
    }
}

// Pass 2: the logarithms of both channels' scales, (log y + extraLog) / 0.35.
template <BlendRule Rule, Run At>
TOLVANE_ALWAYS_INLINE void exponentsAt(int k0, SpectralBinBuffers& b) {
    for (int c = 0; c < 2; ++c) {
        Float8 l = logLanes<false>(binsAt<At>(b.terms[c].data(), k0));
        if (Rule == BlendRule::VocoderLow) l = l + binsAt<At>(b.exponents[c].data(), k0);
        storeBins<At>(b.exponents[c].data(), k0, static_cast<float>(1.0 / SPECTRAL_POWER) * l);
    }
}

// Pass 3: one channel's eight bins scaled, with the energy sums gathered.
template <BlendRule Rule, Run At>
TOLVANE_ALWAYS_INLINE Bins blendChannel(const Bins& first, const Bins& second,
                                        const SpectralBinBuffers& b, int c, int k0, Energies& e) {
    const Float8 pA = powerOf(first), pB = powerOf(second);
    const Float8 y = binsAt<At>(b.terms[c].data(), k0);
    const Mask8 useB = reinterpret_cast<Mask8>(binsAt<At>(b.useSecond[c].data(), k0));
    const Float8 scale = keepIf(y > 0.0f, expLanes(binsAt<At>(b.exponents[c].data(), k0)));
    e.a += pA;
    e.b += pB;
    e.out += scale * scale * (useB ? pB : pA);
    return {(useB ? second.re : first.re) * scale, (useB ? second.im : first.im) * scale};
}

// Packs bins k0..k0+7 of both channels: for k = 0..1024, re[k] = leftRe - rightIm and im[k] =
// leftIm + rightRe; for k = 1..1023, re[2048 - k] = leftRe + rightIm and im[2048 - k] = rightRe -
// leftIm. The imaginary parts of bin 1024 are 0.
template <Run At>
TOLVANE_ALWAYS_INLINE void packAt(const Bins& left, const Bins& right, int k0, float* outRe,
                                  float* outIm) {
    if (At == Run::Last) {
        outRe[LANE_BINS] = left.re[0];
        outIm[LANE_BINS] = right.re[0];
        return;
    }
    store8(outRe + k0, left.re - right.im);
    store8(outIm + k0, left.im + right.re);
    const Float8 mirrorRe = reversed8(left.re + right.im);
    const Float8 mirrorIm = reversed8(right.re - left.im);
    if (At == Run::First) {  // bin 0 has no mirror: entries 2047 down to 2041 only
        float re[8], im[8];
        store8(re, mirrorRe);
        store8(im, mirrorIm);
        std::memcpy(outRe + FFT_SIZE - 7, re, 7 * sizeof(float));
        std::memcpy(outIm + FFT_SIZE - 7, im, 7 * sizeof(float));
    } else {
        store8(outRe + FFT_SIZE - 7 - k0, mirrorRe);
        store8(outIm + FFT_SIZE - 7 - k0, mirrorIm);
    }
}

// Pass 3 at bins k0..k0+7 of both channels, packed.
template <BlendRule Rule, Run At>
TOLVANE_ALWAYS_INLINE void blendAt(const float* re, const float* im, const float* re2,
                                   const float* im2, int k0, const SpectralBinBuffers& b,
                                   Energies& left, Energies& right, float* outRe, float* outIm) {
    const Bins l = blendChannel<Rule, At>(channelAt<At, false>(re, im, k0),
                                          channelAt<At, false>(re2, im2, k0), b, 0, k0, left);
    const Bins r = blendChannel<Rule, At>(channelAt<At, true>(re, im, k0),
                                          channelAt<At, true>(re2, im2, k0), b, 1, k0, right);
    packAt<At>(l, r, k0, outRe, outIm);
}

// Adds up a vector's lanes in double.
TOLVANE_ALWAYS_INLINE double total(Float8 v) {
    double sum = 0.0;
    for (int l = 0; l < 8; ++l) sum += v[l];
    return sum;
}

// The loudness gain of a channel: the smaller of 4 and the square root of the blended energy
// over the result's, or 1 for an empty result.
double gainOf(const Energies& e, double amount) {
    const double energy = total(e.out);
    if (!(energy > 1e-12)) return 1.0;
    const double target = (1.0 - amount) * total(e.a) + amount * total(e.b);
    return std::min(MAX_LOUDNESS_GAIN, std::sqrt(target / energy));
}

template <BlendRule Rule>
TOLVANE_ALWAYS_INLINE ChannelGains blendRule(const float* re, const float* im, const float* re2,
                                             const float* im2, double amount,
                                             SpectralBinBuffers& b, float* outRe,
                                             float* outIm) {
    const double s = Rule == BlendRule::Spectral     ? amount
                     : Rule == BlendRule::VocoderLow ? 2.0 * amount
                                                     : 2.0 * amount - 1.0;
    Blend f;
    f.s = static_cast<float>(s);
    f.rest = static_cast<float>(1.0 - s);
    f.s2 = f.s * f.s;
    f.rest2 = f.rest * f.rest;
    termsAt<Rule, Run::First>(re, im, re2, im2, 0, b, f);
    for (int k0 = 8; k0 < LANE_BINS; k0 += 8) termsAt<Rule, Run::Middle>(re, im, re2, im2, k0, b, f);
    termsAt<Rule, Run::Last>(re, im, re2, im2, LANE_BINS, b, f);
    for (int k0 = 0; k0 < LANE_BINS; k0 += 8) exponentsAt<Rule, Run::Middle>(k0, b);
    exponentsAt<Rule, Run::Last>(LANE_BINS, b);
    // The sums are locals: the stores could alias them otherwise.
    Energies left, right;
    blendAt<Rule, Run::First>(re, im, re2, im2, 0, b, left, right, outRe, outIm);
    for (int k0 = 8; k0 < LANE_BINS; k0 += 8) {
        blendAt<Rule, Run::Middle>(re, im, re2, im2, k0, b, left, right, outRe, outIm);
    }
    blendAt<Rule, Run::Last>(re, im, re2, im2, LANE_BINS, b, left, right, outRe, outIm);
    return {gainOf(left, amount), gainOf(right, amount)};
}

template <class Sqrt>
TOLVANE_ALWAYS_INLINE ChannelGains blendBody(const float* re, const float* im, const float* re2,
                                             const float* im2, int32_t type, double amount,
                                             SpectralBinBuffers& b, float* outRe, float* outIm) {
    if (type != Vocoder) return blendRule<BlendRule::Spectral>(re, im, re2, im2, amount, b, outRe, outIm);
    envelopeRatios<Sqrt>(re, im, re2, im2, b);
    if (amount < 0.5) return blendRule<BlendRule::VocoderLow>(re, im, re2, im2, amount, b, outRe, outIm);
    return blendRule<BlendRule::VocoderHigh>(re, im, re2, im2, amount, b, outRe, outIm);
}

// Square roots of eight lanes. Vectors pass by reference: Clang refuses them by value between
// functions built for different processors.
struct LaneSqrt {
    static TOLVANE_ALWAYS_INLINE void of(const Float8& x, Float8& root) {
        for (int l = 0; l < 8; ++l) root[l] = std::sqrt(x[l]);
    }
};

ChannelGains blendDefault(const float* re, const float* im, const float* re2, const float* im2,
                          int32_t type, double amount, SpectralBinBuffers& b, float* outRe,
                          float* outIm) {
    return blendBody<LaneSqrt>(re, im, re2, im2, type, amount, b, outRe, outIm);
}

#if TOLVANE_HAS_AVX2_PATH
struct AvxSqrt {
    static TOLVANE_AVX2_FMA_TARGET inline void of(const Float8& x, Float8& root) { root = _mm256_sqrt_ps(x); }
};

TOLVANE_AVX2_FMA_TARGET ChannelGains blendAvx2(const float* re, const float* im, const float* re2,
                                               const float* im2, int32_t type, double amount,
                                               SpectralBinBuffers& b, float* outRe, float* outIm) {
    return blendBody<AvxSqrt>(re, im, re2, im2, type, amount, b, outRe, outIm);
}
#endif

}  // namespace

SpectralBinBuffers::SpectralBinBuffers()
    : envelopeWidth(FFT_BINS), envelopeLow(FFT_BINS), envelopeEnd(FFT_BINS),
      envelopeCount(FFT_BINS) {
    for (int j = 0; j < 4; ++j) {
        levels[j].assign(FFT_BINS, 0.0f);
        envelopes[j].assign(FFT_BINS, 0.0f);
        prefix[j].assign(FFT_BINS + 1, 0.0f);
    }
    for (int c = 0; c < 2; ++c) {
        ratios[c].assign(FFT_BINS, 0.0f);
        terms[c].assign(FFT_BINS, 0.0f);
        useSecond[c].assign(FFT_BINS, 0.0f);
        exponents[c].assign(FFT_BINS, 0.0f);
    }
    for (int k = 0; k < FFT_BINS; ++k) {
        const int x = static_cast<int>(k * ENVELOPE_WIDTH);  // floor: k * 0.06 is not negative
        const int low = std::max(0, k - x - 1);
        const int high = std::min(FFT_BINS - 1, k + x + 1);
        envelopeWidth[static_cast<std::size_t>(k)] = x;
        envelopeLow[static_cast<std::size_t>(k)] = low;
        envelopeEnd[static_cast<std::size_t>(k)] = high + 1;
        envelopeCount[static_cast<std::size_t>(k)] = static_cast<float>(high - low + 1);
    }
    // A run's wider bound is read for all its lanes: one past its last lane's, still in prefix.
    while (envelopeLanesEnd + 8 <= LANE_BINS &&
           envelopeLanesEnd + 7 + envelopeWidth[static_cast<std::size_t>(envelopeLanesEnd + 7)] + 2 < FFT_BINS) {
        envelopeLanesEnd += 8;
    }
}

// Works out each neighbourhood itself, so it needs no SpectralBinBuffers. prefix is scratch space
// and is overwritten.
void envelopeOf(const float* levels, float* prefix, float* envelope) {
    prefix[0] = 0.0f;
    for (int k = 0; k < FFT_BINS; ++k) prefix[k + 1] = prefix[k] + levels[k];
    for (int k = 0; k < FFT_BINS; ++k) {
        const int x = static_cast<int>(k * ENVELOPE_WIDTH);  // floor: k * 0.06 is not negative
        const int low = std::max(0, k - x - 1);
        const int high = std::min(FFT_BINS - 1, k + x + 1);
        envelope[k] = (prefix[high + 1] - prefix[low]) / static_cast<float>(high - low + 1);
    }
}

ChannelGains blendSpectra(const float* re, const float* im, const float* re2, const float* im2,
                          int32_t type, double amount, SpectralBinBuffers& b, float* outRe,
                          float* outIm) {
#if TOLVANE_HAS_AVX2_PATH
    if (cpuHasAvx2Fma()) return blendAvx2(re, im, re2, im2, type, amount, b, outRe, outIm);
#endif
    return blendDefault(re, im, re2, im2, type, amount, b, outRe, outIm);
}

ChannelGains blendSpectraDefaultPath(const float* re, const float* im, const float* re2,
                                     const float* im2, int32_t type, double amount,
                                     SpectralBinBuffers& b, float* outRe, float* outIm) {
    return blendDefault(re, im, re2, im2, type, amount, b, outRe, outIm);
}

float blendLevelFromPowers(float powerA, float powerB, float s) {
    Blend f;
    f.s = s;
    f.rest = 1.0f - s;
    f.s2 = f.s * f.s;
    f.rest2 = f.rest * f.rest;
    Mask8 useB;
    Float8 extraLog{};
    const Float8 y = termsOf<BlendRule::Spectral>(splat8(powerA), splat8(powerB), Float8{}, f, useB, extraLog);
    const Float8 scale = blendScale(y, y > 0.0f);
    return scale[0] * std::sqrt(useB[0] ? powerB : powerA);
}

}  // namespace tolvane
