// Timeline lengths, tempo, play modes, free-running Morph and curve tables.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "morph_engine_test_support.hpp"

namespace tolvane {
namespace {

using namespace testing;

struct LengthCase {
    const char* name;
    double unit;  // 0 bars, 1 seconds
    double length;
    double tempo;
    double rate;
    int64_t frames;
};

TEST(MorphEngineTimeline, TransitionLengthsInFrames) {
    const LengthCase cases[] = {
        {"4 bars at 120", 0.0, 4.0, 120.0, 48000.0, 384000},
        {"half a bar at 300 is 0.4 s", 0.0, 0.5, 300.0, 48000.0, 19200},
        {"0.01 s counts as 0.05 s", 1.0, 0.01, 120.0, 44100.0, 2205},
        {"under 64 frames becomes 64", 1.0, 0.05, 120.0, 1000.0, 64},
        {"not-a-number length is 0.05 s", 1.0, std::nan(""), 120.0, 48000.0, 2400},
        {"half a frame rounds up", 1.0, 0.1, 120.0, 44105.0, 4411},
        {"unit other than exactly 1 is bars", 0.9, 1.0, 120.0, 48000.0, 96000},
    };
    for (const LengthCase& c : cases) {
        MorphEngine engine(c.rate);
        engine.setTempo(c.tempo);
        EngineSettings s = measuringSettings();
        s.params[ParamLengthUnit] = c.unit;
        s.transitions[0].length = c.length;
        engine.setSettings(s);
        EXPECT_EQ(engine.segmentLength(0), c.frames) << c.name;
        EXPECT_EQ(engine.totalFrames(), c.frames) << c.name;
    }
}

TEST(MorphEngineTimeline, SegmentsFollowEachOther) {
    MorphEngine engine(48000.0);
    EngineSettings s = measuringSettings(4);
    setTransition(s, 0, Crossfade, 1.0, {0.0f, 1.0f});
    setTransition(s, 1, Crossfade, 0.5, {0.0f, 1.0f});
    setTransition(s, 2, Crossfade, 2.0, {0.0f, 1.0f});
    engine.setSettings(s);
    EXPECT_EQ(engine.segmentCount(), 3);
    EXPECT_EQ(engine.segmentStart(1), 48000);
    EXPECT_EQ(engine.segmentStart(2), 72000);
    EXPECT_EQ(engine.totalFrames(), 168000);
    EXPECT_EQ(engine.morphAt(47999.0).segment, 0);
    EXPECT_EQ(engine.morphAt(48000.0).segment, 1);
    EXPECT_EQ(engine.morphAt(167999.0).segment, 2);
}

TEST(MorphEngineTimeline, TempoClampsAndRefreshes) {
    const std::pair<double, double> cases[] = {
        {0.0, 120.0}, {std::nan(""), 120.0}, {-30.0, 120.0}, {10.0, 20.0}, {90.0, 90.0},
        {std::numeric_limits<double>::infinity(), 120.0}};
    for (const auto& [bpm, expected] : cases) {
        MorphEngine engine(48000.0);
        engine.setTempo(bpm);
        EXPECT_EQ(engine.tempo(), expected) << bpm;
    }
    MorphEngine engine(48000.0);
    EngineSettings s = measuringSettings();
    s.params[ParamLengthUnit] = 0.0;
    s.transitions[0].length = 1.0;
    engine.setSettings(s);
    EXPECT_EQ(engine.totalFrames(), 96000);
    engine.setTempo(60.0);
    EXPECT_EQ(engine.totalFrames(), 192000);
    engine.setParameter(ParamLengthUnit, 1.0);  // one second
    EXPECT_EQ(engine.totalFrames(), 48000);
}

TEST(MorphEngineTimeline, NothingBeforeSettings) {
    MorphEngine engine(48000.0);
    EXPECT_FALSE(engine.loaded());
    EXPECT_EQ(engine.totalFrames(), 0);
    EXPECT_EQ(engine.positionAt(1000), 0.0);  // no division by an empty timeline
}

// Total of 1000 frames: 0.05 s at 20000 Hz.
MorphEngine thousandFrames(double playMode, double sync = 1.0) {
    MorphEngine engine(20000.0);
    EngineSettings s = measuringSettings();
    s.params[ParamPlayMode] = playMode;
    s.params[ParamSync] = sync;
    s.transitions[0].length = 0.05;
    engine.setSettings(s);
    return engine;
}

TEST(MorphEngineTimeline, PositionsByPlayMode) {
    struct Case {
        double mode;
        int64_t frame;
        double position;
    };
    const Case cases[] = {
        {0.0, 0, 0.0},     {0.0, 999, 999.0},  {0.0, 1000, 0.0},    {0.0, 2500, 500.0},
        {1.0, 999, 999.0}, {1.0, 1000, 999.0}, {1.0, 1500, 499.0},  {1.0, 2000, 0.0},
        {1.9, 1500, 499.0}, {2.0, 500, 500.0}, {2.0, 1500, 999.0},  {2.0, 1000000, 999.0},
        {7.0, 1500, 500.0}, {-1.0, 1500, 500.0}, {1.0, -5, 0.0},    {std::nan(""), 1500, 500.0},
    };
    for (const Case& c : cases) {
        MorphEngine engine = thousandFrames(c.mode);
        EXPECT_EQ(engine.positionAt(c.frame), c.position) << "mode " << c.mode << " frame " << c.frame;
    }
}

TEST(MorphEngineTimeline, FreeRunningFollowsMorph) {
    MorphEngine engine = thousandFrames(0.0, 0.0);
    EngineSettings s = engine.settings();
    s.params[ParamMorph] = 1.0;
    engine.setSettings(s);  // idle: the smoothed Morph takes the value at once
    EXPECT_EQ(engine.positionAt(0), 999.0);
    EXPECT_EQ(engine.positionAt(123456), 999.0);
    s.params[ParamMorph] = 0.25;
    engine.setSettings(s);
    EXPECT_EQ(engine.positionAt(5), 250.0);
    s.params[ParamMorph] = -0.5;
    engine.setSettings(s);
    EXPECT_EQ(engine.positionAt(5), 0.0);
}

TEST(MorphEngineTimeline, FreeMorphGlidesWhilePlaying) {
    Rig rig;
    EngineSettings s = measuringSettings();
    s.params[ParamSync] = 0.0;
    s.params[ParamMorph] = 0.0;
    rig.engine->setSettings(s);
    rig.run(256, {noteOn(60)});
    rig.engine->setParameter(ParamMorph, 1.0);
    rig.run(480);  // 0.01 s, a third of the smoothing time, in blocks of 256 and 224
    const double glide = rig.engine->freeMorph();
    EXPECT_GT(glide, 0.2);
    EXPECT_LT(glide, 0.6);
    rig.run(24000);  // each 256-frame block closes 0.18 of the gap
    EXPECT_NEAR(rig.engine->freeMorph(), 1.0, 1e-6);
    EngineReport report;
    rig.engine->takeReport(report);
    EXPECT_NEAR(report.position, 1.0, 1e-4);
    EXPECT_NEAR(report.amount, 1.0, 1e-4);
}

TEST(MorphEngineTimeline, TablesInterpolate) {
    MorphEngine engine(48000.0);
    EngineSettings s = measuringSettings();
    setTransition(s, 0, Crossfade, 1.0, {0.0f, 1.0f});
    engine.setSettings(s);
    for (double p : {0.0, 12000.0, 24000.0, 47999.0})
        EXPECT_NEAR(engine.morphAt(p).amount, p / 48000.0, 1e-12);

    setTransition(s, 0, Crossfade, 1.0, {0.0f, 1.0f, 0.0f});
    engine.setSettings(s);
    EXPECT_EQ(engine.morphAt(0.0).amount, 0.0);
    EXPECT_EQ(engine.morphAt(24000.0).amount, 1.0);
    EXPECT_NEAR(engine.morphAt(12000.0).amount, 0.5, 1e-12);
    EXPECT_NEAR(engine.morphAt(48000.0).amount, 0.0, 1e-12);

    setTransition(s, 0, Crossfade, 1.0, {-2.0f, 3.0f});  // clamped to 0..1
    engine.setSettings(s);
    EXPECT_EQ(engine.morphAt(0.0).amount, 0.0);
    EXPECT_EQ(engine.morphAt(47000.0).amount, 1.0);

    setTransition(s, 0, Crossfade, 1.0, {std::nanf(""), std::nanf("")});
    engine.setSettings(s);
    EXPECT_EQ(engine.morphAt(100.0).amount, 0.0);
}

TEST(MorphEngineTimeline, TempoChangeDuringNoteMovesThePosition) {
    Rig rig;
    EngineSettings s = measuringSettings();
    s.params[ParamLengthUnit] = 0.0;
    s.transitions[0].length = 1.0;  // one bar: 96000 frames at 120
    rig.engine->setSettings(s);
    rig.run(24000, {noteOn(60)});
    EngineReport report;
    rig.engine->takeReport(report);
    EXPECT_NEAR(report.position, 0.25, 1e-4);
    rig.engine->setTempo(240.0);  // 48000 frames: frame 24000 is now half way
    rig.run(1);
    rig.engine->takeReport(report);
    EXPECT_NEAR(report.position, 0.5, 1e-4);
    EXPECT_EQ(rig.engine->outFrame(), 24001);
}

}  // namespace
}  // namespace tolvane
