// Spectral and vocoder frames: reconstruction at the ends of a morph, the blend rules, the
// loudness correction and the level arithmetic.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "engine/fft.hpp"
#include "engine/fourier_bins.hpp"
#include "engine/fourier_levels.hpp"
#include "engine/fourier_morph.hpp"

namespace tolvane {
namespace {

constexpr int LAST_END = 8192;                     // frames are made up to here
constexpr int COMPLETE = LAST_END - FFT_SIZE;      // frames below this have all four overlaps

struct StereoRing {
    std::vector<float> left = std::vector<float>(RING);
    std::vector<float> right = std::vector<float>(RING);
};

StereoRing tonesAndNoise(double leftHz, double rightHz, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
    StereoRing r;
    for (int n = 0; n < RING; ++n) {
        r.left[n] = static_cast<float>(0.3 * std::sin(2.0 * M_PI * leftHz * n / 48000.0)) + noise(rng);
        r.right[n] = static_cast<float>(0.2 * std::sin(2.0 * M_PI * rightHz * n / 48000.0)) + noise(rng);
    }
    return r;
}

class SpectralFrames : public ::testing::Test {
protected:
    StereoRing first = tonesAndNoise(440.0, 1000.0, 1);
    StereoRing second = tonesAndNoise(2500.0, 150.0, 2);
    std::vector<float> overlapLeft = std::vector<float>(RING);
    std::vector<float> overlapRight = std::vector<float>(RING);
    SpectralMorph morph;

    void makeFrames(int32_t type, double amount, int64_t outFrame = 0) {
        for (int64_t end = HOP; end <= LAST_END; end += HOP) {
            morph.makeFrame(first.left.data(), first.right.data(), second.left.data(),
                            second.right.data(), end, type, amount, outFrame, overlapLeft.data(),
                            overlapRight.data());
        }
    }

    // Largest difference from gain x the expected ring over the completely overlapped frames.
    double worstError(const StereoRing& expected, double gain) const {
        double worst = 0.0;
        for (int n = 0; n < COMPLETE; ++n) {
            worst = std::max(worst, std::fabs(overlapLeft[n] - gain * expected.left[n]));
            worst = std::max(worst, std::fabs(overlapRight[n] - gain * expected.right[n]));
        }
        return worst;
    }
};

TEST_F(SpectralFrames, EndsOfTheMorphReconstructOneSource) {
    struct Case {
        int32_t type;
        double amount;
        bool expectSecond;
    };
    for (const Case c : {Case{Spectral, 0.0, false}, Case{Spectral, 1.0, true},
                         Case{Vocoder, 0.0, false}, Case{Vocoder, 1.0, true}}) {
        std::fill(overlapLeft.begin(), overlapLeft.end(), 0.0f);
        std::fill(overlapRight.begin(), overlapRight.end(), 0.0f);
        makeFrames(c.type, c.amount);
        EXPECT_LT(worstError(c.expectSecond ? second : first, 1.0), 1e-5)
            << "type " << c.type << " amount " << c.amount;
    }
}

TEST_F(SpectralFrames, SilentFirstSourceAtHalfIsTheSecondRaisedAtMostFourfold) {
    // Every bin uses the second sound at blendLevels(0, b, 0.5) = 0.5^(1 / 0.35) b; the energy
    // correction would need 0.5^(0.5 - 1 / 0.35) = 5.1 and stops at 4.
    first = StereoRing{};
    makeFrames(Spectral, 0.5);
    const double gain = 4.0 * std::pow(0.5, 1.0 / 0.35);
    EXPECT_LT(worstError(second, gain), 1e-5);
}

TEST_F(SpectralFrames, CrossfadeFramesUseTheSpectralRule) {
    makeFrames(Spectral, 0.3);
    const std::vector<float> spectralLeft = overlapLeft, spectralRight = overlapRight;
    std::fill(overlapLeft.begin(), overlapLeft.end(), 0.0f);
    std::fill(overlapRight.begin(), overlapRight.end(), 0.0f);
    makeFrames(Crossfade, 0.3);
    EXPECT_EQ(overlapLeft, spectralLeft);
    EXPECT_EQ(overlapRight, spectralRight);
}

TEST_F(SpectralFrames, FramesBeforeTheOutputFrameAreLeftAlone) {
    std::fill(overlapLeft.begin(), overlapLeft.end(), 7.0f);
    std::fill(overlapRight.begin(), overlapRight.end(), 7.0f);
    const int64_t end = 4096, outFrame = 3000;
    morph.makeFrame(first.left.data(), first.right.data(), second.left.data(),
                    second.right.data(), end, Spectral, 0.5, outFrame, overlapLeft.data(),
                    overlapRight.data());
    for (int64_t f = end - FFT_SIZE; f < outFrame; ++f) {
        ASSERT_EQ(overlapLeft[f], 7.0f) << f;
        ASSERT_EQ(overlapRight[f], 7.0f) << f;
    }
    int changed = 0;
    for (int64_t f = outFrame; f < end; ++f) changed += overlapLeft[f] != 7.0f;
    EXPECT_GT(changed, 1000);
    EXPECT_EQ(overlapLeft[end], 7.0f);
}

TEST_F(SpectralFrames, FirstFramesOfANoteWrapIntoTheRingsEnd) {
    // The frame ending at 512 starts at -1536: it reads and writes the ring's last 1536 frames.
    std::fill(overlapLeft.begin(), overlapLeft.end(), 0.0f);
    morph.makeFrame(first.left.data(), first.right.data(), second.left.data(),
                    second.right.data(), HOP, Spectral, 0.0, -FFT_SIZE, overlapLeft.data(),
                    overlapRight.data());
    EXPECT_NE(overlapLeft[RING - 100], 0.0f);
    EXPECT_NE(overlapLeft[100], 0.0f);
    EXPECT_EQ(overlapLeft[HOP + 10], 0.0f);
}

// Both sources' packed spectra of their first FFT_SIZE frames, windowed.
struct Spectra {
    std::vector<float> re, im, re2, im2;
};

Spectra spectraOf(const StereoRing& a, const StereoRing& b) {
    const float* window = fftTables().window;
    Spectra s{std::vector<float>(FFT_SIZE), std::vector<float>(FFT_SIZE), std::vector<float>(FFT_SIZE),
              std::vector<float>(FFT_SIZE)};
    for (int i = 0; i < FFT_SIZE; ++i) {
        s.re[i] = a.left[i] * window[i], s.im[i] = a.right[i] * window[i];
        s.re2[i] = b.left[i] * window[i], s.im2[i] = b.right[i] * window[i];
    }
    fftPlain(s.re.data(), s.im.data(), FftDirection::Forward);
    fftPlain(s.re2.data(), s.im2.data(), FftDirection::Forward);
    return s;
}

// One channel's bins of a packed spectrum, in double.
void channelBins(const std::vector<float>& re, const std::vector<float>& im, bool right,
                 std::vector<double>& binRe, std::vector<double>& binIm) {
    binRe.assign(FFT_BINS, 0.0);
    binIm.assign(FFT_BINS, 0.0);
    for (int k = 0; k < FFT_BINS; ++k) {
        const int m = (FFT_SIZE - k) % FFT_SIZE;
        binRe[k] = right ? (static_cast<double>(im[k]) + im[m]) / 2.0 : (static_cast<double>(re[k]) + re[m]) / 2.0;
        binIm[k] = right ? (static_cast<double>(re[m]) - re[k]) / 2.0 : (static_cast<double>(im[k]) - im[m]) / 2.0;
    }
}

// The mean level over each bin's envelope neighbourhood, in double.
std::vector<double> envelopeInDouble(const std::vector<double>& binRe, const std::vector<double>& binIm) {
    std::vector<double> envelope(FFT_BINS);
    for (int k = 0; k < FFT_BINS; ++k) {
        const int x = static_cast<int>(std::floor(k * 0.06));
        const int low = std::max(0, k - x - 1), high = std::min(1024, k + x + 1);
        double sum = 0.0;
        for (int j = low; j <= high; ++j) sum += std::hypot(binRe[j], binIm[j]);
        envelope[k] = sum / (high - low + 1);
    }
    return envelope;
}

TEST(SpectralBlend, VocoderAtHalfTakesTheSecondPhaseAtTheVoicedLevel) {
    Spectra spectra = spectraOf(tonesAndNoise(300.0, 700.0, 5), tonesAndNoise(1200.0, 90.0, 6));
    std::vector<float>& re = spectra.re;
    std::vector<float>& im = spectra.im;
    std::vector<float>& re2 = spectra.re2;
    std::vector<float>& im2 = spectra.im2;
    // The second sound all but empty above bin 600 (both channels): there its envelope is below
    // the guard.
    for (int k = 600; k <= FFT_SIZE - 600; ++k) re2[k] *= 1e-6f, im2[k] *= 1e-6f;
    SpectralBinBuffers buffers;
    std::vector<float> outRe(FFT_SIZE), outIm(FFT_SIZE);
    const ChannelGains gains = blendSpectra(re.data(), im.data(), re2.data(), im2.data(), Vocoder,
                                            0.5, buffers, outRe.data(), outIm.data());

    std::vector<double> aRe, aIm, bRe, bIm, bRightRe, bRightIm, oRe, oIm;
    channelBins(re, im, false, aRe, aIm);
    channelBins(re2, im2, false, bRe, bIm);
    channelBins(re2, im2, true, bRightRe, bRightIm);
    channelBins(outRe, outIm, false, oRe, oIm);
    const std::vector<double> envelopeA = envelopeInDouble(aRe, aIm), envelopeB = envelopeInDouble(bRe, bIm);
    const std::vector<double> envelopeBRight = envelopeInDouble(bRightRe, bRightIm);
    // The second sound's envelope is guarded by a thousandth of its largest value in the frame.
    const double guard = 1e-3 * std::max(*std::max_element(envelopeB.begin(), envelopeB.end()),
                                         *std::max_element(envelopeBRight.begin(), envelopeBRight.end()));
    // Before the loudness gain, every bin is the second sound's at the voiced level.
    int guarded = 0;
    for (int k = 1; k < FFT_BINS - 1; ++k) {
        const double b = std::hypot(bRe[k], bIm[k]);
        const double voiced = envelopeA[k] * b / (std::max(envelopeB[k], guard) + 1e-9);
        guarded += envelopeB[k] < guard;
        const double o = std::hypot(oRe[k], oIm[k]);
        ASSERT_GT(b, 0.0);
        EXPECT_NEAR((oRe[k] * bIm[k] - oIm[k] * bRe[k]) / (o * b), 0.0, 1e-5) << k;  // same phase
        EXPECT_GT(oRe[k] * bRe[k] + oIm[k] * bIm[k], 0.0) << k;
        EXPECT_NEAR(o / voiced, 1.0, 1e-4) << k;
    }
    EXPECT_GT(guarded, 350);
    for (double gain : {gains.left, gains.right}) {
        EXPECT_GT(gain, 0.0);
        EXPECT_LE(gain, 4.0);
    }
}

TEST(SpectralBlend, DefaultPathGivesTheDispatchedPathsBlend) {
    // Processors without AVX2 and FMA take the default path: the same arithmetic, unfused.
    const Spectra spectra = spectraOf(tonesAndNoise(300.0, 700.0, 7), tonesAndNoise(1200.0, 90.0, 8));
    const std::vector<float>& re = spectra.re;
    const std::vector<float>& im = spectra.im;
    const std::vector<float>& re2 = spectra.re2;
    const std::vector<float>& im2 = spectra.im2;
    struct Case {
        int32_t type;
        double amount;
    };
    for (const Case c : {Case{Spectral, 0.37}, Case{Vocoder, 0.3}, Case{Vocoder, 0.8}}) {
        SpectralBinBuffers buffers;
        std::vector<float> outRe(FFT_SIZE), outIm(FFT_SIZE), defaultRe(FFT_SIZE), defaultIm(FFT_SIZE);
        const ChannelGains gains = blendSpectra(re.data(), im.data(), re2.data(), im2.data(), c.type,
                                                c.amount, buffers, outRe.data(), outIm.data());
        const ChannelGains defaultGains =
            blendSpectraDefaultPath(re.data(), im.data(), re2.data(), im2.data(), c.type, c.amount,
                                    buffers, defaultRe.data(), defaultIm.data());
        double peak = 0.0, worst = 0.0;
        for (int k = 0; k < FFT_SIZE; ++k) {
            peak = std::max({peak, std::fabs(static_cast<double>(outRe[k])), std::fabs(static_cast<double>(outIm[k]))});
            worst = std::max({worst, std::fabs(static_cast<double>(outRe[k]) - defaultRe[k]),
                              std::fabs(static_cast<double>(outIm[k]) - defaultIm[k])});
        }
        EXPECT_GT(peak, 1.0);
        EXPECT_LT(worst, 1e-5 * peak) << "type " << c.type << " amount " << c.amount;
        EXPECT_NEAR(gains.left, defaultGains.left, 1e-5) << "type " << c.type << " amount " << c.amount;
        EXPECT_NEAR(gains.right, defaultGains.right, 1e-5) << "type " << c.type << " amount " << c.amount;
    }
}

TEST(SpectralBlend, EnvelopeIsTheMeanOverAWideningNeighbourhood) {
    std::vector<float> levels(FFT_BINS), prefix(FFT_BINS + 1), envelope(FFT_BINS);
    for (int k = 0; k < FFT_BINS; ++k) levels[k] = static_cast<float>(k % 7);
    envelopeOf(levels.data(), prefix.data(), envelope.data());
    EXPECT_FLOAT_EQ(envelope[0], (0.0f + 1.0f) / 2.0f);             // bins 0..1
    EXPECT_FLOAT_EQ(envelope[10], (2.0f + 3.0f + 4.0f) / 3.0f);     // x = 0: bins 9..11
    EXPECT_FLOAT_EQ(envelope[20], (4 + 5 + 6 + 0 + 1) / 5.0f);      // x = 1: bins 18..22
    double top = 0.0;                                                // x = 61: bins 962..1024
    for (int k = 962; k <= 1024; ++k) top += k % 7;
    EXPECT_FLOAT_EQ(envelope[1024], static_cast<float>(top / 63.0));
}

TEST(SpectralLevels, FloatBlendStaysWithin2e6OfThePowerFormula) {
    struct Case {
        double a, b, s;
    };
    const Case cases[] = {{1.0, 1.0, 0.5},   {0.5, 2.0, 0.25},   {1e-9, 3.0, 0.5},
                          {1e3, 1e-6, 0.9},  {2.0, 0.0, 0.3},    {0.0, 2.0, 0.3},
                          {0.7, 0.2, 0.0},   {0.7, 0.2, 1.0},    {1e-11, 1e4, 1e-6},
                          {123.4, 5.6, 0.999999}};
    for (const Case& c : cases) {
        const double direct = blendLevels(c.a, c.b, c.s);
        const double fast = blendLevelFromPowers(static_cast<float>(c.a * c.a),
                                                 static_cast<float>(c.b * c.b), static_cast<float>(c.s));
        EXPECT_NEAR(fast, direct, 2e-6 * direct) << c.a << " " << c.b << " " << c.s;
    }
    EXPECT_EQ(blendLevelFromPowers(0.0f, 0.0f, 0.5f), 0.0f);
    EXPECT_EQ(blendLevelFromPowers(0.0f, 4.0f, 0.0f), 0.0f);
    EXPECT_EQ(blendLevelFromPowers(4.0f, 0.0f, 1.0f), 0.0f);
    EXPECT_EQ(blendLevelFromPowers(4.0f, 9.0f, 0.0f), 2.0f);  // the ends of the blend are exact
    EXPECT_EQ(blendLevelFromPowers(4.0f, 9.0f, 1.0f), 3.0f);

    // Levels of float bins: from far below the level floor to far above full scale.
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> exponent(-35.0, 10.0), share(0.0, 1.0);
    for (int i = 0; i < 20000; ++i) {
        const float a = static_cast<float>(std::exp(exponent(rng)));
        const float b = static_cast<float>(std::exp(exponent(rng)));
        const float s = static_cast<float>(share(rng));
        const double used = static_cast<double>(s) * b > (1.0 - s) * a ? b : a;
        const float fast = blendLevelFromPowers(a * a, b * b, s);
        if (std::fabs(used / 1e-12 - 1.0) < 1e-3) continue;  // at the level floor
        if (used < 1e-12) {
            ASSERT_EQ(fast, 0.0f) << a << " " << b << " " << s;  // not rescaled
        } else {
            const double direct = blendLevels(a, b, s);
            ASSERT_NEAR(fast, direct, 2e-6 * direct) << a << " " << b << " " << s;
        }
    }
}

}  // namespace
}  // namespace tolvane
