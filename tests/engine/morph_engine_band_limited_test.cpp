// Band-limited reading (the offline render's): a sweep sampled at 22,050 Hz and played at 48 kHz
// leaves no mirror images above the source's band, where the linear reading leaves them.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "morph_engine_test_support.hpp"

namespace tolvane {
namespace {

using namespace testing;

constexpr double SOURCE_RATE = 22050.0;
constexpr std::size_t SIZE = 2048;

// An exponential sweep from 100 Hz to 10 kHz over two seconds at 0.9, faded in and out over 10 ms.
std::vector<float> sweep() {
    const std::size_t frames = static_cast<std::size_t>(2.0 * SOURCE_RATE);
    const std::size_t fade = static_cast<std::size_t>(0.01 * SOURCE_RATE);
    const double low = 100.0, high = 10000.0, seconds = 2.0;
    const double k = std::log(high / low) / seconds;
    std::vector<float> out(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / SOURCE_RATE;
        const double phase = TWO_PI * low * (std::exp(k * t) - 1.0) / k;
        double gain = 0.9;
        if (i < fade) gain *= 0.5 - 0.5 * std::cos(M_PI * static_cast<double>(i) / fade);
        if (frames - i <= fade) gain *= 0.5 - 0.5 * std::cos(M_PI * static_cast<double>(frames - i) / fade);
        out[i] = static_cast<float>(gain * std::sin(phase));
    }
    return out;
}

void fft(std::vector<std::complex<double>>& x) {
    const std::size_t n = x.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(x[i], x[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> w = std::polar(1.0, -TWO_PI / static_cast<double>(len));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> wk = 1.0;
            for (std::size_t j = 0; j < len / 2; ++j, wk *= w) {
                const std::complex<double> u = x[i + j], v = x[i + j + len / 2] * wk;
                x[i + j] = u + v;
                x[i + j + len / 2] = u - v;
            }
        }
    }
}

double besselI0(double x) {
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 80; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

struct Levels {
    double signal = -400.0;  // loudest bin, dBFS
    double images = -400.0;  // loudest bin above 11.1 kHz, dBFS
};

// Loudest bins of 2048-frame Kaiser-windowed (β 20, sidelobes far below -150 dB) segments.
Levels levelsOf(const std::vector<float>& x, std::size_t from, std::size_t to) {
    std::vector<double> window(SIZE);
    double sum = 0.0;
    for (std::size_t i = 0; i < SIZE; ++i) {
        const double r = 2.0 * static_cast<double>(i) / (SIZE - 1) - 1.0;
        window[i] = besselI0(20.0 * std::sqrt(1.0 - r * r)) / besselI0(20.0);
        sum += window[i];
    }
    Levels levels;
    const std::size_t firstImageBin = static_cast<std::size_t>(11100.0 / TEST_RATE * SIZE);
    for (std::size_t at = from; at + SIZE <= to; at += SIZE / 2) {
        std::vector<std::complex<double>> bins(SIZE);
        for (std::size_t i = 0; i < SIZE; ++i) bins[i] = x[at + i] * window[i];
        fft(bins);
        for (std::size_t k = 1; k <= SIZE / 2; ++k) {
            const double db = 20.0 * std::log10(2.0 * std::abs(bins[k]) / sum + 1e-30);
            levels.signal = std::max(levels.signal, db);
            if (k >= firstImageBin) levels.images = std::max(levels.images, db);
        }
    }
    return levels;
}

Levels playSweep(bool bandLimited) {
    EngineSettings s = measuringSettings();
    s.sources[0].loop = false;
    setTransition(s, 0, Crossfade, 10.0, {0.0f, 0.0f});
    Rig rig;
    rig.engine->setBandLimitedReading(bandLimited);
    rig.engine->setSettings(s);
    rig.sound(0, sweep(), {}, SOURCE_RATE);
    const Stereo out = rig.run(96000, {noteOn(60)});
    return levelsOf(out.left, 1024, 95000);
}

TEST(MorphEngineBandLimited, SweepAt22050HasNoImagesAt48k) {
    const Levels clean = playSweep(true);
    EXPECT_NEAR(clean.signal, 20.0 * std::log10(0.9), 0.5);
    EXPECT_LT(clean.images, -90.0);
    // The linear reading leaves images the measurement sees.
    const Levels linear = playSweep(false);
    EXPECT_NEAR(linear.signal, 20.0 * std::log10(0.9), 0.5);
    EXPECT_GT(linear.images, -80.0);
}

}  // namespace
}  // namespace tolvane
