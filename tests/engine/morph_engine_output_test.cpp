// The output stage: crossfade, granular, rhythmic, mix, width, limiter, meters and the report.
#include <gtest/gtest.h>

#include <cmath>

#include "morph_engine_test_support.hpp"

namespace tolvane {
namespace {

using namespace testing;

constexpr double HALF_PI = 1.5707963267948966;

// Two sources, one transition of the given type, curve and mix, played from a note at key 60.
Stereo playTransition(Rig& rig, int32_t type, std::initializer_list<float> table, double mix,
                      int64_t frames, double length = 1.0) {
    EngineSettings s = measuringSettings();
    s.params[ParamMix] = mix;
    setTransition(s, 0, type, length, table);
    rig.engine->setSettings(s);
    return rig.run(frames, {noteOn(60)});
}

TEST(MorphEngineOutput, CrossfadeIsEqualPower) {
    Rig rig;
    rig.sound(0, constant(0.2f, 1000));
    rig.sound(1, constant(0.4f, 1000));
    const Stereo out = playTransition(rig, Crossfade, {0.0f, 1.0f}, 1.0, 48000);
    for (int64_t f : {100, 12000, 24000, 36000, 47999}) {
        const double amount = static_cast<double>(f) / 48000.0;
        const double expected = 0.2 * std::cos(amount * HALF_PI) + 0.4 * std::sin(amount * HALF_PI);
        EXPECT_NEAR(out.left[static_cast<std::size_t>(f)], expected, 1e-6) << f;
    }
    EXPECT_NEAR(out.left[24000], 0.6 * std::sqrt(0.5), 1e-6);
}

TEST(MorphEngineOutput, MixZeroIsThePlainCrossfadeForEveryType) {
    Rig reference;
    reference.sound(0, sine(300.0, 48000));
    reference.sound(1, sine(700.0, 48000, 0.3));
    const Stereo expected = playTransition(reference, Crossfade, {0.0f, 1.0f}, 1.0, 24000, 0.5);
    for (int32_t type : {Spectral, Vocoder, Granular, Rhythmic}) {
        Rig rig;
        rig.sound(0, sine(300.0, 48000));
        rig.sound(1, sine(700.0, 48000, 0.3));
        const Stereo out = playTransition(rig, type, {0.0f, 1.0f}, 0.0, 24000, 0.5);
        for (std::size_t f = 0; f < out.left.size(); ++f)
            ASSERT_EQ(out.left[f], expected.left[f]) << "type " << type << " frame " << f;
    }
}

TEST(MorphEngineOutput, WidthScalesTheSide) {
    const std::pair<double, std::pair<double, double>> cases[] = {
        {0.0, {0.25, 0.25}}, {1.0, {0.4, 0.1}}, {2.0, {0.55, -0.05}}};
    for (const auto& [width, expected] : cases) {
        Rig rig;
        EngineSettings s = measuringSettings();
        s.params[ParamWidth] = width;
        setTransition(s, 0, Crossfade, 1.0, {0.0f, 0.0f});
        rig.engine->setSettings(s);
        rig.sound(0, constant(0.4f, 1000), constant(0.1f, 1000));
        const Stereo out = rig.run(1000, {noteOn(60)});
        EXPECT_NEAR(out.left[500], expected.first, 1e-6) << width;
        EXPECT_NEAR(out.right[500], expected.second, 1e-6) << width;
    }
}

TEST(MorphEngineOutput, GranularAtEitherEndIsThatSound) {
    for (float held : {0.0f, 1.0f}) {
        Rig reference;
        reference.sound(0, sine(300.0, 48000));
        reference.sound(1, sine(700.0, 48000, 0.3));
        const Stereo expected = playTransition(reference, Crossfade, {held, held}, 1.0, 20000);
        Rig rig;
        rig.sound(0, sine(300.0, 48000));
        rig.sound(1, sine(700.0, 48000, 0.3));
        const Stereo out = playTransition(rig, Granular, {held, held}, 1.0, 20000);
        // Every grain has restarted after 0.09 s (4320 frames).
        for (std::size_t f = 4400; f < 20000; ++f)
            ASSERT_NEAR(out.left[f], expected.left[f], 1e-5) << "held at " << held << " frame " << f;
    }
}

TEST(MorphEngineOutput, GranularInTheMiddleScattersBothSounds) {
    Rig rig;
    rig.sound(0, constant(0.2f, 1000));
    rig.sound(1, constant(0.4f, 1000));
    const Stereo out = playTransition(rig, Granular, {0.5f, 0.5f}, 1.0, 48000);
    // Grain gain 0.82 on a Hann sum of 2: between 2 × 0.82 × 0.2 and 2 × 0.82 × 0.4.
    const double low = peakOf(out.left, 5000, 48000);
    EXPECT_LE(low, 2.0 * 0.82 * 0.4 + 1e-6);
    double least = 1.0;
    for (std::size_t f = 5000; f < 48000; ++f) least = std::min(least, static_cast<double>(out.left[f]));
    EXPECT_GE(least, 0.0);
    EXPECT_GT(low - least, 0.05);  // grains of the two sounds come and go
}

TEST(MorphEngineOutput, RhythmicSwitchesSixteenthsByRank) {
    // 120 beats per minute at 48000 Hz: a sixteenth is 6000 frames.
    struct Case {
        float amount;
        std::array<bool, 16> second;
    };
    const Case cases[] = {
        {0.5f, {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0}},
        {0.25f, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}},
        {0.0f, {}},
        {1.0f, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.sound(0, constant(0.1f, 1000));
        rig.sound(1, constant(0.4f, 1000));
        const Stereo out = playTransition(rig, Rhythmic, {c.amount, c.amount}, 1.0, 96000, 10.0);
        for (int step = 0; step < 16; ++step) {
            const double expected = c.second[static_cast<std::size_t>(step)] ? 0.4 : 0.1;
            EXPECT_NEAR(out.left[static_cast<std::size_t>(step * 6000 + 3000)], expected, 1e-6)
                << "amount " << c.amount << " step " << step;
        }
    }
}

TEST(MorphEngineOutput, RhythmicSwitchRampsOver3Milliseconds) {
    Rig rig;
    rig.sound(0, constant(0.1f, 1000));
    rig.sound(1, constant(0.4f, 1000));
    const Stereo out = playTransition(rig, Rhythmic, {0.5f, 0.5f}, 1.0, 7000, 10.0);
    // From the second sound to the first over 144 frames, starting at frame 6000.
    EXPECT_NEAR(out.left[5999], 0.4, 1e-6);
    EXPECT_NEAR(out.left[6000 + 71], 0.25, 1e-6);
    EXPECT_GT(out.left[6000 + 140], 0.1f + 1e-4f);
    EXPECT_NEAR(out.left[6000 + 143], 0.1, 1e-6);
}

TEST(MorphEngineOutput, LimiterHoldsTheCeilingAndRecovers) {
    Rig rig;
    std::vector<float> loudThenQuiet(96000, 0.1f);
    std::fill(loudThenQuiet.begin(), loudThenQuiet.begin() + 4800, 1.0f);
    EngineSettings s = measuringSettings();
    s.params[ParamOutputLevel] = 6.0;
    s.sources[0].loop = false;
    setTransition(s, 0, Crossfade, 10.0, {0.0f, 0.0f});
    rig.engine->setSettings(s);
    rig.sound(0, loudThenQuiet);
    const Stereo out = rig.run(20000, {noteOn(60)});
    const double outputGain = std::pow(10.0, 6.0 / 20.0);
    const double bound = 0.98 + 1e-6;  // float rounding only
    EXPECT_LE(peakOf(out.left, 0, 20000), bound);
    EXPECT_GE(out.left[4000], 0.98 - 1e-6);
    EXPECT_LE(out.left[4000], bound);
    // After the peak the gain closes 0.0002 of its gap a frame: a time constant of 5000 frames.
    const double held = 0.98 / outputGain;
    const double expected = 0.1 * outputGain * (1.0 - (1.0 - held) * std::pow(1.0 - 0.0002, 5001));
    EXPECT_NEAR(out.left[4800 + 5000], expected, 1e-5);
}

TEST(MorphEngineOutput, OutOfRangeValuesNeverReachTheOutput) {
    struct Case {
        const char* name;
        int index;
        double value;
    };
    const Case cases[] = {{"huge output level", ParamOutputLevel, 1e6}, {"not-a-number mix", ParamMix, std::nan("")}};
    for (const Case& c : cases) {
        Rig rig;
        EngineSettings s = measuringSettings();
        s.params[static_cast<std::size_t>(c.index)] = c.value;
        setTransition(s, 0, Crossfade, 1.0, {0.0f, 0.0f});
        rig.engine->setSettings(s);
        rig.sound(0, constant(0.5f, 1000));
        const Stereo out = rig.run(4800, {noteOn(60)});
        for (float v : out.left) ASSERT_TRUE(std::isfinite(v)) << c.name;
        EngineReport report;
        rig.engine->takeReport(report);
        EXPECT_TRUE(std::isfinite(report.meterLeft)) << c.name;
        // Back to a sane value, the sound returns.
        rig.engine->setParameter(c.index, c.index == ParamMix ? 1.0 : 0.0);
        const Stereo after = rig.run(4800);
        EXPECT_NEAR(after.left[4000], 0.5, 1e-3) << c.name;
    }
}

TEST(MorphEngineOutput, ReportFollowsThePlayAndDecaysMeters) {
    Rig rig;
    rig.sound(0, constant(0.5f, 1000));
    rig.sound(1, constant(0.5f, 1000));
    const Stereo out = playTransition(rig, Crossfade, {0.0f, 1.0f}, 1.0, 12000);
    (void)out;
    EngineReport report;
    rig.engine->takeReport(report);
    EXPECT_TRUE(report.playing);
    EXPECT_NEAR(report.position, 11999.0 / 48000.0, 1e-9);
    EXPECT_NEAR(report.amount, 11999.0 / 48000.0, 1e-9);
    EXPECT_EQ(report.segment, 0);
    const double meter = report.meterLeft;
    EXPECT_GT(meter, 0.4);

    rig.run(256, {allSoundOff()});  // idle from the first frame: nothing advances
    for (int i = 0; i < 3; ++i) {
        rig.engine->takeReport(report);
        EXPECT_FALSE(report.playing);
        EXPECT_EQ(report.position, -1.0);
        EXPECT_NEAR(report.meterLeft, meter * std::pow(0.6, i + 1), 1e-6);
        rig.run(256);
    }
}

TEST(MorphEngineOutput, MetersFallBetweenPeaks) {
    Rig rig;
    std::vector<float> click(48000, 0.0f);
    click[1000] = 0.8f;
    EngineSettings s = measuringSettings();
    s.sources[0].loop = false;
    setTransition(s, 0, Crossfade, 10.0, {0.0f, 0.0f});
    rig.engine->setSettings(s);
    rig.sound(0, click);
    rig.run(3001, {noteOn(60)});
    EngineReport report;
    rig.engine->takeReport(report);
    EXPECT_NEAR(report.meterLeft, 0.8 * std::pow(0.9995, 2000), 1e-6);
    EXPECT_EQ(report.meterRight, report.meterLeft);
}

}  // namespace
}  // namespace tolvane
