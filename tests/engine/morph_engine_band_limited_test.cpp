// Band-limited reading, as the engine plays: sounds sampled at 22,050 Hz and played at 48 kHz
// leave no mirror images, and a sweep read two octaves up leaves no aliases (all below -90 dB).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "morph_engine_test_support.hpp"
#include "tests/support/frequency_levels.hpp"

namespace tolvane {
namespace {

using namespace testing;

constexpr double SOURCE_RATE = 22050.0;
constexpr double LOW_HZ = 100.0, HIGH_HZ = 10000.0;
const double FULL_DB = 20.0 * std::log10(0.9);

// An exponential sweep from 100 Hz to 10 kHz over `seconds` at 0.9, faded in and out over 10 ms.
std::vector<float> sweep(double seconds) {
    const std::size_t frames = static_cast<std::size_t>(seconds * SOURCE_RATE);
    const std::size_t fade = static_cast<std::size_t>(0.01 * SOURCE_RATE);
    const double k = std::log(HIGH_HZ / LOW_HZ) / seconds;
    std::vector<float> out(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / SOURCE_RATE;
        const double phase = TWO_PI * LOW_HZ * (std::exp(k * t) - 1.0) / k;
        double gain = 0.9;
        if (i < fade) gain *= 0.5 - 0.5 * std::cos(M_PI * static_cast<double>(i) / fade);
        if (frames - i <= fade) gain *= 0.5 - 0.5 * std::cos(M_PI * static_cast<double>(frames - i) / fade);
        out[i] = static_cast<float>(gain * std::sin(phase));
    }
    return out;
}

// The sweep's frequency at a frame of the sound.
double sweepHz(double frame, double seconds) {
    return LOW_HZ * std::exp(std::log(HIGH_HZ / LOW_HZ) / seconds * frame / SOURCE_RATE);
}

// Slot 0 alone, `pitch` semitones up, for `frames` frames at 48 kHz.
Stereo play(std::vector<float> sound, double pitch, int64_t frames) {
    EngineSettings s = measuringSettings();
    s.sources[0].loop = false;
    s.sources[0].pitch = pitch;
    setTransition(s, 0, Crossfade, 10.0, {0.0f, 0.0f});
    Rig rig;
    rig.engine->setSettings(s);
    rig.sound(0, std::move(sound), {}, SOURCE_RATE);
    return rig.run(frames, {noteOn(60)});
}

struct Levels {
    double inside = -400.0;   // loudest bin within the band the signal is expected in, dBFS
    double passed = 400.0;    // all within the band, in the quietest segment whose band ends below 20 kHz
    double outside = -400.0;  // loudest bin elsewhere (images, aliases), dBFS
};

// Over the segments from `from` to `to`, half a segment apart: the loudest bins inside and outside
// the band [low, high] Hz that `band` gives the segment from `at`.
template <class Band>
Levels levelsOf(const std::vector<float>& x, std::size_t from, std::size_t to, Band band) {
    Levels levels;
    const double binHz = TEST_RATE / SPECTRUM_SIZE;
    for (std::size_t at = from; at + SPECTRUM_SIZE <= to; at += SPECTRUM_SIZE / 2) {
        const std::vector<double> db = segmentLevels(x, at);
        double low = 0.0, high = 0.0;
        band(at, low, high);
        const std::size_t first = static_cast<std::size_t>(std::max(1.0, std::ceil(low / binHz)));
        const std::size_t last = static_cast<std::size_t>(std::max(0.0, std::floor(high / binHz)));
        for (std::size_t k = 1; k < db.size(); ++k) {
            double& level = k >= first && k <= last ? levels.inside : levels.outside;
            level = std::max(level, db[k]);
        }
        if (high < 20000.0) levels.passed = std::min(levels.passed, bandLevel(db, first, last));
    }
    return levels;
}

TEST(MorphEngineBandLimited, ToneAt22050HasNoImageAt48k) {
    const Stereo out = play(sine(10000.0, 44100, 0.9, SOURCE_RATE), 0.0, 72000);
    const Levels levels = levelsOf(out.left, 2048, 72000, [](std::size_t, double& low, double& high) {
        low = 9800.0;
        high = 10200.0;
    });
    EXPECT_NEAR(levels.inside, FULL_DB, 0.5);
    EXPECT_NEAR(levels.passed, FULL_DB, 0.5);
    EXPECT_LT(levels.outside, -90.0);  // the image at 12.05 kHz among the rest
    const Levels image = levelsOf(out.left, 2048, 72000, [](std::size_t, double& low, double& high) {
        low = 12000.0;
        high = 12100.0;
    });
    EXPECT_LT(image.inside, -90.0);
}

TEST(MorphEngineBandLimited, SweepAt22050HasNoImagesAt48k) {
    const Stereo out = play(sweep(2.0), 0.0, 96000);
    const Levels levels = levelsOf(out.left, 1024, 95000, [](std::size_t, double& low, double& high) {
        low = 0.0;
        high = 11100.0;  // the source's band; its images lie above
    });
    EXPECT_NEAR(levels.inside, FULL_DB, 0.5);
    EXPECT_NEAR(levels.passed, FULL_DB, 0.5);
    EXPECT_LT(levels.outside, -90.0);
}

// Two octaves up the sweep ends at 40 kHz: what passes 24 kHz must vanish, not fold back. Each
// segment's band is where the sweep is in it (its output frequency is four times the sound's).
TEST(MorphEngineBandLimited, SweepTwoOctavesUpHasNoAliases) {
    const double seconds = 6.0;
    const double step = 4.0 * SOURCE_RATE / TEST_RATE;
    const std::size_t frames = static_cast<std::size_t>(seconds * SOURCE_RATE / step) - SPECTRUM_SIZE;
    const Stereo out = play(sweep(seconds), 24.0, static_cast<int64_t>(frames));
    const Levels levels = levelsOf(out.left, 1024, frames, [&](std::size_t at, double& low, double& high) {
        low = 4.0 * sweepHz(static_cast<double>(at) * step, seconds) - 300.0;
        high = 4.0 * sweepHz(static_cast<double>(at + SPECTRUM_SIZE) * step, seconds) + 300.0;
    });
    EXPECT_NEAR(levels.inside, FULL_DB, 0.5);
    EXPECT_NEAR(levels.passed, FULL_DB, 0.5);
    EXPECT_LT(levels.outside, -90.0);
}

}  // namespace
}  // namespace tolvane
