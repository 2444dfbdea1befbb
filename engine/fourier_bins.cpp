// The per-bin spectral and vocoder blend of one frame.
#include "engine/fourier_bins.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/fourier_levels.hpp"
#include "engine/simd_paths.hpp"

namespace tolvane {
namespace {

// Turns two packed stereo spectra into one, a channel at a time. blendSpectra sends each channel
// through splitting, blending and loudness correction, then packs both results and fills in the
// mirrored bins. Levels are blended by a rule, while each output bin keeps the phase of one source
// rather than a mix. The Vocoder type uses two of the rules, one for each half of the amount
// range. All stages work in one SpectralBinBuffers that the second channel overwrites, so their
// order matters and two calls must not share a set at the same time.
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
            // The mask turns 2048 into 0, so bins 0 and 1024 are their own mirrors and their
            // imaginary parts come out as 0.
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

// The level of a bin from its power P: log(level) = log(P) / 2 and level = exp of that (0 for
// 0): the same operations for one bin or four.
template <class T>
TOLVANE_ALWAYS_INLINE void levelOfPower(T power, T& level, T& logLevel) {
    using namespace levelmath;
    logLevel = 0.5 * logOrZero(power);
    // For power 0 the logarithm is taken as 0 and its exp is 1, so this mask is what makes the
    // level 0.
    level = keepIf(power > 0.0, fastExp(logLevel));
}

// The blend of bins at the same place in a and b (one bin as double or four as Vec4), from their
// levels and the levels' logarithms: the chosen sound's bin scaled to the blended level.
// Everything is computed and then chosen by value, so four bins run side by side.
template <BlendRule Rule, class T>
TOLVANE_ALWAYS_INLINE void blendLane(T a, T logA, T b, T logB, T envA, T envB, T ar, T ai, T br,
                                     T bi, double s, T& outRe, T& outIm) {
    using namespace levelmath;
    T termX, termY;
    // The louder bin after weighting supplies the phase, and a tie keeps the first source. With s
    // = 0.25, a = 1 and b = 2, 0.5 > 0.75 fails and a's bin is used.
    auto useB = s * b > (1.0 - s) * a;
    if (Rule == BlendRule::Spectral) {
        termX = keepIf(a > 0.0, fastExp(SPECTRAL_POWER * logA));
        termY = keepIf(b > 0.0, fastExp(SPECTRAL_POWER * logB));
    } else {
        // The second sound's level with its own envelope divided out and the first sound's put in:
        // envA = 0.5, b = 2 and envB = 1 give about 1. The guard keeps the division finite where
        // envB is 0.
        const T voiced = envA * b / (envB + ENVELOPE_GUARD);
        const T termVoiced = blendTermOfLevel(voiced);
        if (Rule == BlendRule::VocoderLow) {
            termX = keepIf(a > 0.0, fastExp(SPECTRAL_POWER * logA));
            termY = termVoiced;
            useB = s * voiced > (1.0 - s) * a;
        } else {
            // This half runs from voiced to plain b. At s = 0 its target level is voiced, the same
            // target VocoderLow reaches at s = 1, so the level does not jump at the middle.
            termX = termVoiced;
            termY = keepIf(b > 0.0, fastExp(SPECTRAL_POWER * logB));
            useB = b == b;  // every bin from the second sound
        }
    }
    const T used = select(useB, b, a);
    // The divisor is the chosen bin's own level, even when voiced won the choice above, because
    // that is the length of the bin being scaled. A chosen bin at or below LEVEL_FLOOR has no
    // usable phase and gives 0.
    const T scale = keepIf(used > LEVEL_FLOOR, blendScale(termX, termY, s, select(useB, logB, logA)));
    outRe = select(useB, br, ar) * scale;
    outIm = select(useB, bi, ai) * scale;
}

// One bin or four of the blend, at bin k: the Spectral rule works out the levels from the powers
// here; the Vocoder rules take the levels the envelope pass made.
template <BlendRule Rule, class T, class Load, class LoadFloats>
TOLVANE_ALWAYS_INLINE void blendAt(const SpectralBinBuffers& b, int k, double s, Load load,
                                   LoadFloats loadFloats, T& outRe, T& outIm) {
    T levelA, logA, levelB, logB, envA, envB;
    if (Rule == BlendRule::Spectral) {
        levelOfPower(load(&b.powerA[k]), levelA, logA);
        levelOfPower(load(&b.powerB[k]), levelB, logB);
        // The Spectral rule never reads the envelopes; the zeros just give the arguments a defined
        // value.
        envA = envB = T{};
    } else {
        levelA = load(&b.levelA[k]), logA = load(&b.logA[k]);
        levelB = load(&b.levelB[k]), logB = load(&b.logB[k]);
        envA = loadFloats(&b.envelopeA[k]), envB = loadFloats(&b.envelopeB[k]);
    }
    blendLane<Rule>(levelA, logA, levelB, logB, envA, envB, load(&b.binARe[k]), load(&b.binAIm[k]),
                    load(&b.binBRe[k]), load(&b.binBIm[k]), s, outRe, outIm);
}

template <BlendRule Rule>
TOLVANE_ALWAYS_INLINE void blendBins(SpectralBinBuffers& b, double amount, float* outRe,
                                     float* outIm) {
    // Each Vocoder half stretches its part of amount to 0..1: 0.25 gives s = 0.5 in the low half,
    // and 0.75 gives s = 0.5 in the high half.
    const double s = Rule == BlendRule::Spectral     ? amount
                     : Rule == BlendRule::VocoderLow ? 2.0 * amount
                                                     : 2.0 * amount - 1.0;
    int k = 0;
#if TOLVANE_HAS_VEC4
    const auto load4 = [](const double* p) { return levelmath::load(p); };
    const auto loadFloats4 = [](const float* p) { return levelmath::loadFloats(p); };
    // The 1025 bins make 256 groups of four, which leaves bin 1024 to the scalar loop below.
    // Without vectors, that loop starts at 0 and does them all.
    for (; k + 4 <= FFT_BINS; k += 4) {
        levelmath::Vec4 re, im;
        blendAt<Rule>(b, k, s, load4, loadFloats4, re, im);
        levelmath::store(&outRe[k], re);
        levelmath::store(&outIm[k], im);
    }
#endif
    const auto load1 = [](const double* p) { return *p; };
    const auto loadFloats1 = [](const float* p) { return static_cast<double>(*p); };
    for (; k < FFT_BINS; ++k) {
        double re, im;
        blendAt<Rule>(b, k, s, load1, loadFloats1, re, im);
        outRe[k] = static_cast<float>(re);
        outIm[k] = static_cast<float>(im);
    }
}

// Both sources' envelopes (see envelopeOf) from the levels as floats, the two prefix sums run
// side by side and each bin's neighbourhood taken from the tables made at construction.
TOLVANE_ALWAYS_INLINE void envelopesOf(SpectralBinBuffers& b) {
    float* TOLVANE_RESTRICT prefixA = b.prefix.data();
    float* TOLVANE_RESTRICT prefixB = b.prefixB.data();
    const float* levelsA = b.levelsA.data();
    const float* levelsB = b.levelsB.data();
    prefixA[0] = 0.0f;
    prefixB[0] = 0.0f;
    // prefix[k] holds the sum of the levels before bin k, so the sum from low up to but not
    // including end is prefix[end] - prefix[low], whatever the width.
    for (int k = 0; k < FFT_BINS; ++k) {
        prefixA[k + 1] = prefixA[k] + levelsA[k];
        prefixB[k + 1] = prefixB[k] + levelsB[k];
    }
    const int32_t* low = b.envelopeLow.data();
    const int32_t* end = b.envelopeEnd.data();
    const float* count = b.envelopeCount.data();
    float* TOLVANE_RESTRICT envelopeA = b.envelopeA.data();
    float* TOLVANE_RESTRICT envelopeB = b.envelopeB.data();
    for (int k = 0; k < FFT_BINS; ++k) {
        envelopeA[k] = (prefixA[end[k]] - prefixA[low[k]]) / count[k];
        envelopeB[k] = (prefixB[end[k]] - prefixB[low[k]]) / count[k];
    }
}

// The shared body of the two wrappers below, inlined into both so that each is compiled for its
// own instruction set. It leaves the sources' powers in b, where correctLoudness reads them
// afterwards.
TOLVANE_ALWAYS_INLINE void blendChannelBody(const float* re, const float* im, const float* re2,
                                            const float* im2, bool right, int32_t type,
                                            double amount, SpectralBinBuffers& b, float* outRe,
                                            float* outIm) {
    splitChannel(re, im, right, b.binARe.data(), b.binAIm.data(), b.powerA.data());
    splitChannel(re2, im2, right, b.binBRe.data(), b.binBIm.data(), b.powerB.data());
    // Every type value other than Vocoder takes this path, which needs neither stored levels nor
    // envelopes.
    if (type != Vocoder) {
        blendBins<BlendRule::Spectral>(b, amount, outRe, outIm);
        return;
    }
    // Levels and their logarithms for the blend, and as floats for the envelopes.
    int k = 0;
#if TOLVANE_HAS_VEC4
    for (; k + 4 <= FFT_BINS; k += 4) {
        using levelmath::Vec4;
        Vec4 level, logLevel;
        levelOfPower(levelmath::load(&b.powerA[k]), level, logLevel);
        // memcpy keeps the full doubles for the blend; levelmath::store narrows to float, which is
        // the form the envelopes take.
        std::memcpy(&b.levelA[k], &level, sizeof level);
        std::memcpy(&b.logA[k], &logLevel, sizeof logLevel);
        levelmath::store(&b.levelsA[k], level);
        levelOfPower(levelmath::load(&b.powerB[k]), level, logLevel);
        std::memcpy(&b.levelB[k], &level, sizeof level);
        std::memcpy(&b.logB[k], &logLevel, sizeof logLevel);
        levelmath::store(&b.levelsB[k], level);
    }
#endif
    for (; k < FFT_BINS; ++k) {
        levelOfPower(b.powerA[k], b.levelA[k], b.logA[k]);
        levelOfPower(b.powerB[k], b.levelB[k], b.logB[k]);
        b.levelsA[k] = static_cast<float>(b.levelA[k]);
        b.levelsB[k] = static_cast<float>(b.levelB[k]);
    }
    // Must wait until the levels of all bins are written, as a bin's envelope also covers bins
    // above it.
    envelopesOf(b);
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
// Call this only after cpuHasAvx2() has returned true; on a processor without AVX2 its
// instructions may fault.
TOLVANE_AVX2_TARGET void blendChannelAvx2(const float* re, const float* im, const float* re2,
                                          const float* im2, bool right, int32_t type,
                                          double amount, SpectralBinBuffers& b, float* outRe,
                                          float* outIm) {
    blendChannelBody(re, im, re2, im2, right, type, amount, b, outRe, outIm);
}
#endif

// Raises the channel's output toward the sources' blended energy, at most fourfold.
void correctLoudness(const SpectralBinBuffers& b, double amount, float* outRe, float* outIm) {
    double energyA = 0.0, energyB = 0.0, energy = 0.0;
    for (int k = 0; k < FFT_BINS; ++k) {
        energyA += b.powerA[k];
        energyB += b.powerB[k];
        energy += static_cast<double>(outRe[k]) * outRe[k] + static_cast<double>(outIm[k]) * outIm[k];
    }
    // A nearly silent output is left as it is, since dividing by its energy would give a huge or
    // infinite ratio.
    if (energy > 1e-12) {
        // Just the upper side is capped. With a blended source energy of 4, an output energy of 1
        // gives gain 2, 0.1 gives 6.3 cut to 4, and 16 gives 0.5, which lowers the output.
        const double gain = std::min(
            MAX_LOUDNESS_GAIN, std::sqrt(((1.0 - amount) * energyA + amount * energyB) / energy));
        for (int k = 0; k < FFT_BINS; ++k) {
            outRe[k] = static_cast<float>(outRe[k] * gain);
            outIm[k] = static_cast<float>(outIm[k] * gain);
        }
    }
    // The spectrum of a real signal is real at bins 0 and 1024. An imaginary part left there would
    // leak into the other channel once the two are packed.
    outIm[0] = 0.0f;
    outIm[FFT_BINS - 1] = 0.0f;
}

}  // namespace

SpectralBinBuffers::SpectralBinBuffers()
    : binARe(FFT_BINS), binAIm(FFT_BINS), binBRe(FFT_BINS), binBIm(FFT_BINS),
      powerA(FFT_BINS), powerB(FFT_BINS), levelA(FFT_BINS), levelB(FFT_BINS), logA(FFT_BINS),
      logB(FFT_BINS), levelsA(FFT_BINS), levelsB(FFT_BINS), envelopeA(FFT_BINS),
      envelopeB(FFT_BINS), prefix(FFT_BINS + 1), prefixB(FFT_BINS + 1), outLeftRe(FFT_BINS),
      outLeftIm(FFT_BINS), outRightRe(FFT_BINS), outRightIm(FFT_BINS), envelopeLow(FFT_BINS),
      envelopeEnd(FFT_BINS), envelopeCount(FFT_BINS) {
    // The neighbourhood depends on the bin number alone, so it is worked out once here. Bin 110
    // has x = 6 and covers 103 to 117, stored as low 103, end 118 and count 15; bin 0 is clamped
    // to bins 0 and 1, a count of 2.
    for (int k = 0; k < FFT_BINS; ++k) {
        const int x = static_cast<int>(k * ENVELOPE_WIDTH);  // floor: k * 0.06 is not negative
        const int low = std::max(0, k - x - 1);
        const int high = std::min(FFT_BINS - 1, k + x + 1);
        envelopeLow[static_cast<std::size_t>(k)] = low;
        envelopeEnd[static_cast<std::size_t>(k)] = high + 1;
        envelopeCount[static_cast<std::size_t>(k)] = static_cast<float>(high - low + 1);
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
        // Has to run before the next channel, whose split replaces the powers it compares against.
        correctLoudness(b, amount, channelRe[channel], channelIm[channel]);
    }
    const float* leftRe = b.outLeftRe.data();
    const float* leftIm = b.outLeftIm.data();
    const float* rightRe = b.outRightRe.data();
    const float* rightIm = b.outRightIm.data();
    for (int k = 0; k < FFT_BINS; ++k) {
        // Packs left + i * right: multiplying the right bin by i turns (re, im) into (-im, re).
        outRe[k] = leftRe[k] - rightIm[k];
        outIm[k] = leftIm[k] + rightRe[k];
    }
    // The upper half is built from the conjugates of both channels' bins, which makes each one
    // real after the inverse transform. Bins 0 and 1024 are left out: the first would write index
    // 2048, past the end, and the second is its own mirror and already set.
    for (int k = 1; k < FFT_BINS - 1; ++k) {
        outRe[FFT_SIZE - k] = leftRe[k] + rightIm[k];
        outIm[FFT_SIZE - k] = rightRe[k] - leftIm[k];
    }
}

}  // namespace tolvane
