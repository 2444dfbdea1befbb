// The per-bin spectral and vocoder blend of one frame.
#include "engine/spectral_bins.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/spectral_levels.hpp"
#include "engine/spectral_simd.hpp"

namespace tolvane {
namespace {

// Blends two packed stereo spectra into one, a channel at a time. Both inputs are split into the
// channel's bins and powers, each output bin is taken from one of the two sounds and rescaled, and
// the channel is then matched to the weighted energy of its sources. For the vocoder type,
// smoothed level envelopes are built first and lay the first sound's spectral shape over the
// second sound. Each channel overwrites the work arrays in SpectralBinBuffers, so the loudness
// step must directly follow the blend it corrects, and two calls must not share one set at the
// same time.
enum class BlendRule { Spectral, VocoderLow, VocoderHigh };

// One channel's bins of a packed spectrum: bin k and its mirror m = (2048 - k) mod 2048 give
// left = ((re[k] + re[m]) / 2, (im[k] - im[m]) / 2), right = ((im[k] + im[m]) / 2,
// (re[m] - re[k]) / 2).
TOLVANE_ALWAYS_INLINE void splitChannel(const float* TOLVANE_RESTRICT re,
                                        const float* TOLVANE_RESTRICT im, bool right,
                                        double* TOLVANE_RESTRICT outRe,
                                        double* TOLVANE_RESTRICT outIm,
                                        double* TOLVANE_RESTRICT power) {
    if (right) {
        for (int k = 0; k < FFT_BINS; ++k) {
            // The mask sends k = 0 to itself; without it the mirror would be index 2048, one past
            // the last bin.
            const int m = (FFT_SIZE - k) & (FFT_SIZE - 1);
            outRe[k] = (static_cast<double>(im[k]) + im[m]) * 0.5;
            outIm[k] = (static_cast<double>(re[m]) - re[k]) * 0.5;
        }
    } else {
        for (int k = 0; k < FFT_BINS; ++k) {
            const int m = (FFT_SIZE - k) & (FFT_SIZE - 1);
            outRe[k] = (static_cast<double>(re[k]) + re[m]) * 0.5;
            outIm[k] = (static_cast<double>(im[k]) - im[m]) * 0.5;
        }
    }
    for (int k = 0; k < FFT_BINS; ++k) power[k] = outRe[k] * outRe[k] + outIm[k] * outIm[k];
}

// sqrt(power) as exp(log(power) / 2), 0 for 0: the same operations for one bin or four.
template <class T>
TOLVANE_ALWAYS_INLINE T levelOfPower(T power) {
    using namespace levelmath;
    // A zero power has no logarithm, and the placeholder would come out of the exponential as a
    // level, so the result is kept just where power is positive.
    return keepIf(power > 0.0, fastExp(0.5 * logOrZero(power)));
}

// The blend of bins at the same place in a and b (one bin as double or four as Vec4): the
// chosen sound's bin scaled to the blended level. Everything is computed and then chosen by
// value, so four bins run side by side.
template <BlendRule Rule, class T>
TOLVANE_ALWAYS_INLINE void blendLane(T pa, T pb, T envA, T envB, T ar, T ai, T br, T bi, double s,
                                     T& outRe, T& outIm) {
    using namespace levelmath;
    // Half the log of the power is the log of the level. It is kept because the level, the power
    // term and the final scale are all derived from it.
    const T logA = 0.5 * logOrZero(pa);
    const T logB = 0.5 * logOrZero(pb);
    const T a = keepIf(pa > 0.0, fastExp(logA));
    const T b = keepIf(pb > 0.0, fastExp(logB));
    T termX = keepIf(pa > 0.0, fastExp(SPECTRAL_POWER * logA));
    T termY = keepIf(pb > 0.0, fastExp(SPECTRAL_POWER * logB));
    // The sound with the larger weighted level supplies the bin, and a tie goes to the first. With
    // s = 0.25 and a = 1, b = 2 loses (0.5 against 0.75) while b = 4 wins (1.0 against 0.75).
    auto useB = s * b > (1.0 - s) * a;
    if (Rule != BlendRule::Spectral) {
        // Dividing by the second sound's own envelope flattens it before the first one's envelope
        // is applied: b = 2 with envB = 1 and envA = 0.5 gives about 1. The guard keeps a silent
        // envelope from dividing by zero.
        const T voiced = envA * b / (envB + ENVELOPE_GUARD);
        const T termVoiced = blendTermOfLevel(voiced);
        if (Rule == BlendRule::VocoderLow) {
            termY = termVoiced;
            useB = s * voiced > (1.0 - s) * a;
        } else {
            termX = termVoiced;
            // Comparing b with itself yields a true value of the right kind for both a double and
            // a Vec4 mask.
            useB = b == b;  // every bin from the second sound
        }
    }
    // The scale multiplies the stored bin, so it has to be worked out from that bin's real level,
    // b, even where the voiced level decided the choice. Bins at or below the floor become zero
    // instead of being scaled up from almost nothing.
    const T used = select(useB, b, a);
    const T scale = keepIf(used > LEVEL_FLOOR, blendScale(termX, termY, s, select(useB, logB, logA)));
    outRe = select(useB, br, ar) * scale;
    outIm = select(useB, bi, ai) * scale;
}

template <BlendRule Rule>
TOLVANE_ALWAYS_INLINE void blendBins(SpectralBinBuffers& b, double amount, float* outRe,
                                     float* outIm) {
    // Each half of the vocoder range is stretched to 0..1: amount 0.25 gives s = 0.5 in the low
    // half, and 0.75 gives 0.5 in the high half.
    const double s = Rule == BlendRule::Spectral     ? amount
                     : Rule == BlendRule::VocoderLow ? 2.0 * amount
                                                     : 2.0 * amount - 1.0;
    int k = 0;
#if TOLVANE_HAS_VEC4
    using levelmath::load;
    using levelmath::loadFloats;
    using levelmath::store;
    using levelmath::Vec4;
    for (; k + 4 <= FFT_BINS; k += 4) {
        Vec4 re, im;
        // The envelopes are loaded under the spectral rule too, where they may be left over from
        // an earlier vocoder frame; that rule ignores them.
        blendLane<Rule>(load(&b.powerA[k]), load(&b.powerB[k]), loadFloats(&b.envelopeA[k]),
                        loadFloats(&b.envelopeB[k]), load(&b.binARe[k]), load(&b.binAIm[k]),
                        load(&b.binBRe[k]), load(&b.binBIm[k]), s, re, im);
        store(&outRe[k], re);
        store(&outIm[k], im);
    }
#endif
    // Takes the bins left after the groups of four, or all of them when there is no Vec4.
    for (; k < FFT_BINS; ++k) {
        double re, im;
        blendLane<Rule>(b.powerA[k], b.powerB[k], static_cast<double>(b.envelopeA[k]),
                        static_cast<double>(b.envelopeB[k]), b.binARe[k], b.binAIm[k],
                        b.binBRe[k], b.binBIm[k], s, re, im);
        outRe[k] = static_cast<float>(re);
        outIm[k] = static_cast<float>(im);
    }
}

// Forced inline so that each of the two wrappers below compiles its own copy for its own
// instruction set.
TOLVANE_ALWAYS_INLINE void blendChannelBody(const float* re, const float* im, const float* re2,
                                            const float* im2, bool right, int32_t type,
                                            double amount, SpectralBinBuffers& b, float* outRe,
                                            float* outIm) {
    splitChannel(re, im, right, b.binARe.data(), b.binAIm.data(), b.powerA.data());
    splitChannel(re2, im2, right, b.binBRe.data(), b.binBIm.data(), b.powerB.data());
    if (type != Vocoder) {
        blendBins<BlendRule::Spectral>(b, amount, outRe, outIm);
        return;
    }
    int k = 0;
#if TOLVANE_HAS_VEC4
    for (; k + 4 <= FFT_BINS; k += 4) {
        levelmath::store(&b.levelsA[k], levelOfPower(levelmath::load(&b.powerA[k])));
        levelmath::store(&b.levelsB[k], levelOfPower(levelmath::load(&b.powerB[k])));
    }
#endif
    for (; k < FFT_BINS; ++k) {
        b.levelsA[k] = static_cast<float>(levelOfPower(b.powerA[k]));
        b.levelsB[k] = static_cast<float>(levelOfPower(b.powerB[k]));
    }
    // Both calls use the same prefix array, which works because the first envelope is finished
    // before the second sum begins.
    envelopeOf(b.levelsA.data(), b.prefix.data(), b.envelopeA.data());
    envelopeOf(b.levelsB.data(), b.prefix.data(), b.envelopeB.data());
    if (amount < 0.5) {
        blendBins<BlendRule::VocoderLow>(b, amount, outRe, outIm);
    } else {
        blendBins<BlendRule::VocoderHigh>(b, amount, outRe, outIm);
    }
}

void blendChannelDefault(const float* re, const float* im, const float* re2, const float* im2,
                         bool right, int32_t type, double amount, SpectralBinBuffers& b,
                         float* outRe, float* outIm) {
    blendChannelBody(re, im, re2, im2, right, type, amount, b, outRe, outIm);
}

#if TOLVANE_HAS_AVX2_PATH
// May run only after cpuHasAvx2() has returned true, since other processors would stop on its
// instructions.
TOLVANE_AVX2_TARGET void blendChannelAvx2(const float* re, const float* im, const float* re2,
                                          const float* im2, bool right, int32_t type,
                                          double amount, SpectralBinBuffers& b, float* outRe,
                                          float* outIm) {
    blendChannelBody(re, im, re2, im2, right, type, amount, b, outRe, outIm);
}
#endif

// Raises the channel's output toward the sources' blended energy, at most fourfold.
void correctLoudness(const SpectralBinBuffers& b, double amount, float* outRe, float* outIm) {
    // powerA and powerB must still hold this same channel's sources.
    double energyA = 0.0, energyB = 0.0, energy = 0.0;
    for (int k = 0; k < FFT_BINS; ++k) {
        energyA += b.powerA[k];
        energyB += b.powerB[k];
        energy += static_cast<double>(outRe[k]) * outRe[k] + static_cast<double>(outIm[k]) * outIm[k];
    }
    // A nearly silent output is left as it is, which also avoids dividing by zero.
    if (energy > 1e-12) {
        // The gain can be below 1 as well: source energies 4 and 8 at amount 0.5 give 6, and an
        // output energy of 24 is then scaled by 0.5.
        const double gain = std::min(
            MAX_LOUDNESS_GAIN, std::sqrt(((1.0 - amount) * energyA + amount * energyB) / energy));
        for (int k = 0; k < FFT_BINS; ++k) {
            outRe[k] = static_cast<float>(outRe[k] * gain);
            outIm[k] = static_cast<float>(outIm[k] * gain);
        }
    }
    // The first and last bins are their own mirrors, so a real signal has no imaginary part there.
    // Any remainder would leak into the other channel when the two are packed.
    outIm[0] = 0.0f;
    outIm[FFT_BINS - 1] = 0.0f;
}

}  // namespace

SpectralBinBuffers::SpectralBinBuffers()
    : binARe(FFT_BINS), binAIm(FFT_BINS), binBRe(FFT_BINS), binBIm(FFT_BINS),
      powerA(FFT_BINS), powerB(FFT_BINS), levelsA(FFT_BINS), levelsB(FFT_BINS),
      envelopeA(FFT_BINS), envelopeB(FFT_BINS), prefix(FFT_BINS + 1), outLeftRe(FFT_BINS),
      outLeftIm(FFT_BINS), outRightRe(FFT_BINS), outRightIm(FFT_BINS) {}

// Averages the levels around each bin in a window that widens with k. The running sums make each
// average one subtraction, whatever the width, and prefix needs FFT_BINS + 1 entries.
void envelopeOf(const float* levels, float* prefix, float* envelope) {
    prefix[0] = 0.0f;
    for (int k = 0; k < FFT_BINS; ++k) prefix[k + 1] = prefix[k] + levels[k];
    for (int k = 0; k < FFT_BINS; ++k) {
        const int x = static_cast<int>(k * ENVELOPE_WIDTH);  // floor: k * 0.06 is not negative
        // For k = 110, x is 6 and the window is bins 103 to 117, 15 in all. At k = 0 it is cut to
        // bins 0 and 1, and the division uses that real count.
        const int low = std::max(0, k - x - 1);
        const int high = std::min(FFT_BINS - 1, k + x + 1);
        envelope[k] = (prefix[high + 1] - prefix[low]) / static_cast<float>(high - low + 1);
    }
}

// The inputs are fully read before outRe and outIm are first written, because both channels are
// collected in b. The outputs need room for FFT_SIZE values.
void blendSpectra(const float* re, const float* im, const float* re2, const float* im2,
                  int32_t type, double amount, SpectralBinBuffers& b, float* outRe,
                  float* outIm) {
    float* channelRe[2] = {b.outLeftRe.data(), b.outRightRe.data()};
    float* channelIm[2] = {b.outLeftIm.data(), b.outRightIm.data()};
    for (int channel = 0; channel < 2; ++channel) {
        const bool right = channel == 1;
#if TOLVANE_HAS_AVX2_PATH
        if (cpuHasAvx2()) {
            blendChannelAvx2(re, im, re2, im2, right, type, amount, b, channelRe[channel],
                             channelIm[channel]);
        } else
#endif
        {
            blendChannelDefault(re, im, re2, im2, right, type, amount, b, channelRe[channel],
                                channelIm[channel]);
        }
        correctLoudness(b, amount, channelRe[channel], channelIm[channel]);
    }
    const float* leftRe = b.outLeftRe.data();
    const float* leftIm = b.outLeftIm.data();
    const float* rightRe = b.outRightRe.data();
    const float* rightIm = b.outRightIm.data();
    for (int k = 0; k < FFT_BINS; ++k) {
        // Packs left + i * right. Left (1, 2) and right (3, 4) give (-3, 5) here and (5, 1) at the
        // mirror, from which splitChannel gets both back.
        outRe[k] = leftRe[k] - rightIm[k];
        outIm[k] = leftIm[k] + rightRe[k];
    }
    // The end bins are skipped because they are their own mirrors and already written.
    for (int k = 1; k < FFT_BINS - 1; ++k) {
        outRe[FFT_SIZE - k] = leftRe[k] + rightIm[k];
        outIm[FFT_SIZE - k] = rightRe[k] - leftIm[k];
    }
}

}  // namespace tolvane
