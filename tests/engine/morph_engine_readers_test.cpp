// Source readers: start/end/loop windows, rates and pitch, empty and unused slots, reader resets.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "morph_engine_test_support.hpp"

namespace tolvane {
namespace {

using namespace testing;

// Plays slot 0 alone (the curve stays at 0) for `frames` frames after a note at key 60.
Stereo playFirst(Rig& rig, EngineSettings s, int64_t frames) {
    setTransition(s, 0, Crossfade, 10.0, {0.0f, 0.0f});
    rig.engine->setSettings(s);
    return rig.run(frames, {noteOn(60)});
}

struct WindowCase {
    const char* name;
    double start, end;
    bool loop;
    double pitch;
    double soundRate;
    int64_t soundFrames;
    double gainFactor;
    std::function<double(int64_t)> sourceFrame;  // frame of the sound read at output frame f, < 0 silent
};

TEST(MorphEngineReaders, WindowsRatesAndPitch) {
    const WindowCase cases[] = {
        {"middle half looping", 0.25, 0.75, true, 0.0, TEST_RATE, 1000, 1.0,
         [](int64_t f) { return 250.0 + static_cast<double>(f % 500); }},
        {"middle half once", 0.25, 0.75, false, 0.0, TEST_RATE, 1000, 1.0,
         [](int64_t f) { return f < 500 ? 250.0 + static_cast<double>(f) : -1.0; }},
        {"end before start leaves two frames", 0.5, 0.3, true, 0.0, TEST_RATE, 1000, 1.0,
         [](int64_t f) { return 500.0 + static_cast<double>(f % 2); }},
        {"start beyond the end clamps", 1.5, 2.0, true, 0.0, TEST_RATE, 1000, 1.0,
         [](int64_t f) { return 998.0 + static_cast<double>(f % 2); }},
        {"44100 Hz sound at 48000 Hz", 0.0, 1.0, false, 0.0, 44100.0, 100000, 1.0,
         [](int64_t f) { return static_cast<double>(f) * 44100.0 / 48000.0; }},
        {"pitch +12 doubles the speed", 0.0, 1.0, false, 12.0, 44100.0, 100000, 1.0,
         [](int64_t f) { return static_cast<double>(f) * 2.0 * 44100.0 / 48000.0; }},
        {"pitch -12 halves it", 0.0, 1.0, false, -12.0, TEST_RATE, 100000, 1.0,
         [](int64_t f) { return static_cast<double>(f) * 0.5; }},
        {"gain factor", 0.0, 1.0, false, 0.0, TEST_RATE, 100000, 0.5,
         [](int64_t f) { return static_cast<double>(f); }},
    };
    const double slope = 5e-6;
    for (const WindowCase& c : cases) {
        Rig rig;
        EngineSettings s = measuringSettings();
        s.sources[0].start = c.start;
        s.sources[0].end = c.end;
        s.sources[0].loop = c.loop;
        s.sources[0].pitch = c.pitch;
        s.sources[0].gainFactor = c.gainFactor;
        rig.sound(0, ramp(c.soundFrames, slope), {}, c.soundRate);
        const Stereo out = playFirst(rig, s, 6000);
        for (int64_t f = 100; f < 6000; f += 7) {
            const double frame = c.sourceFrame(f);
            const double expected = frame < 0.0 ? 0.0 : frame * slope * c.gainFactor;
            ASSERT_NEAR(out.left[static_cast<std::size_t>(f)], expected, 2e-6) << c.name << " at " << f;
        }
    }
}

TEST(MorphEngineReaders, StereoChannelsStaySeparate) {
    Rig rig;
    rig.sound(0, constant(0.2f, 1000), constant(-0.4f, 1000));
    const Stereo out = playFirst(rig, measuringSettings(), 1000);
    EXPECT_NEAR(out.left[500], 0.2, 1e-6);
    EXPECT_NEAR(out.right[500], -0.4, 1e-6);
}

TEST(MorphEngineReaders, UnusableSlotsAreSilent) {
    struct Case {
        const char* name;
        int64_t frames;
        double rate;
        int32_t sourceCount;
    };
    const Case cases[] = {
        {"one-frame sound", 1, TEST_RATE, 3},
        {"zero rate", 1000, 0.0, 3},
        {"not-a-number rate", 1000, std::nan(""), 3},
        {"slot at the source count", 1000, TEST_RATE, 2},
    };
    for (const Case& c : cases) {
        Rig rig;
        EngineSettings s = measuringSettings(3);
        s.sourceCount = c.sourceCount;  // two transitions kept either way: slot 2 is joined
        s.transitionCount = 2;
        setTransition(s, 0, Crossfade, 0.1, {0.0f, 0.0f});
        setTransition(s, 1, Crossfade, 0.1, {1.0f, 1.0f});
        rig.engine->setSettings(s);
        rig.sound(0, constant(0.25f, 1000));
        rig.sound(2, constant(0.5f, c.frames), {}, c.rate);
        const Stereo out = rig.run(9600, {noteOn(60)});
        EXPECT_NEAR(out.left[1000], 0.25, 1e-6) << c.name;
        EXPECT_EQ(peakOf(out.left, 4800, 9600), 0.0) << c.name;
    }
}

TEST(MorphEngineReaders, SoundSetWhilePlayingIsHeardAtOnce) {
    Rig rig;
    rig.sound(0, constant(0.25f, 1000));
    playFirst(rig, measuringSettings(), 4800);
    rig.sound(0, constant(0.5f, 1000));
    const Stereo out = rig.run(4800);
    // Without spectral transitions the sources are read just ahead of the output: the new
    // sound follows within a run of generated frames.
    EXPECT_NEAR(out.left[32], 0.5, 1e-6);
    EXPECT_NEAR(out.left[3000], 0.5, 1e-6);
}

TEST(MorphEngineReaders, LoopingSourceComesBackWhenItsEndMovesBeforeIt) {
    Rig rig;
    EngineSettings s = measuringSettings();
    rig.sound(0, ramp(48000, 5e-6));
    playFirst(rig, s, 30000);  // the reader is near frame 32000
    s.sources[0].end = 0.25;  // window 0..12000
    setTransition(s, 0, Crossfade, 10.0, {0.0f, 0.0f});
    rig.engine->setSettings(s);
    const Stereo out = rig.run(9600);
    EXPECT_GT(peakOf(out.left, 4800, 9600), 0.001);
    EXPECT_LT(peakOf(out.left, 4800, 9600), 12000 * 5e-6 + 1e-6);
}

TEST(MorphEngineReaders, SharedSourceKeepsItsPlaceAcrossTheBoundary) {
    Rig rig;
    EngineSettings s = measuringSettings(3);
    setTransition(s, 0, Crossfade, 0.1, {1.0f, 1.0f});  // all of slot 1
    setTransition(s, 1, Crossfade, 0.1, {0.0f, 0.0f});  // still all of slot 1
    rig.engine->setSettings(s);
    rig.sound(1, ramp(100000, 5e-6));
    const Stereo out = rig.run(9000, {noteOn(60)});
    for (int64_t f : {4700, 4799, 4800, 4801, 8000})
        EXPECT_NEAR(out.left[static_cast<std::size_t>(f)], static_cast<double>(f) * 5e-6, 1e-6) << f;
}

TEST(MorphEngineReaders, ReaderRestartsOnlyAfterItWasNotNeeded) {
    // Two transitions of 4800 frames, looping: slot 0 is left unused for a while and starts again
    // from its start when the timeline comes back to it.
    Rig twoSegments;
    EngineSettings s = measuringSettings(3);
    setTransition(s, 0, Crossfade, 0.1, {0.0f, 0.0f});
    setTransition(s, 1, Crossfade, 0.1, {1.0f, 1.0f});
    twoSegments.engine->setSettings(s);
    twoSegments.sound(0, ramp(100000, 5e-6));
    Stereo out = twoSegments.run(10500, {noteOn(60)});
    EXPECT_NEAR(out.left[4000], 4000 * 5e-6, 1e-6);
    // After the wrap's 10 ms fade, slot 0 plays from its start.
    EXPECT_NEAR(out.left[10180], 580 * 5e-6, 1e-6);

    // One transition: both sources stay needed and run on across the wrap.
    Rig oneSegment;
    EngineSettings one = measuringSettings();
    setTransition(one, 0, Crossfade, 0.1, {0.0f, 0.0f});
    oneSegment.engine->setSettings(one);
    oneSegment.sound(0, ramp(100000, 5e-6));
    out = oneSegment.run(10000, {noteOn(60)});
    EXPECT_NEAR(out.left[4900], 4900 * 5e-6, 1e-6);
}

}  // namespace
}  // namespace tolvane

namespace tolvane {
namespace {

using namespace testing;

// Not-a-number and infinite samples play as silence: the output equals that of the same sound
// with zeros in their place, for the plain and the spectral path, at a pitch that interpolates.
TEST(MorphEngineReaders, NonFiniteSamplesPlayAsSilence) {
    for (const int32_t type : {Crossfade, Spectral, Granular}) {
        for (const double pitch : {0.0, 0.5}) {
            std::vector<float> broken = sine(300.0, 48000), mended = broken;
            const std::size_t bad[] = {100, 101, 4000, 23999, 47999};
            const float values[] = {NAN, INFINITY, -INFINITY, NAN, INFINITY};
            for (std::size_t i = 0; i < 5; ++i) {
                broken[bad[i]] = values[i];
                mended[bad[i]] = 0.0f;
            }
            EngineSettings s = measuringSettings();
            s.sources[0].pitch = pitch;
            setTransition(s, 0, type, 1.0, {0.3f, 0.3f});
            Rig withBroken, withMended;
            for (Rig* rig : {&withBroken, &withMended}) {
                rig->engine->setSettings(s);
                rig->sound(1, sine(450.0, 48000));
            }
            withBroken.sound(0, broken);
            withMended.sound(0, mended);
            const Stereo a = withBroken.run(96000, {noteOn(60)});
            const Stereo b = withMended.run(96000, {noteOn(60)});
            for (std::size_t f = 0; f < a.left.size(); ++f) {
                ASSERT_EQ(a.left[f], b.left[f]) << "type " << type << " pitch " << pitch << " frame " << f;
                ASSERT_EQ(a.right[f], b.right[f]) << "type " << type << " pitch " << pitch << " frame " << f;
            }
            EXPECT_GT(peakOf(a.left, 0, a.left.size()), 0.3);
        }
    }
}

}  // namespace
}  // namespace tolvane
