// The voice: notes, held keys, transposition by key, velocity and the attack/release envelope.
#include <gtest/gtest.h>

#include <cmath>

#include "morph_engine_test_support.hpp"

namespace tolvane {
namespace {

using namespace testing;

// Slot 0 and 1 both hold a 480 Hz sine (480 whole periods, so the loop is seamless); the
// transition stays on the first sound.
class VoiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings = measuringSettings();
        setTransition(settings, 0, Crossfade, 1.0, {0.0f, 0.0f});
        rig.engine->setSettings(settings);
        rig.sound(0, sine(480.0, 48000));
        rig.sound(1, sine(480.0, 48000));
    }
    // Frequency over the last half of a 9600-frame run (well past the look-ahead).
    double pitchAfter(std::initializer_list<NoteEvent> events) {
        const Stereo out = rig.run(9600, events);
        return frequencyOf(out.left, 4800, 9600);
    }
    EngineSettings settings;
    Rig rig;
};

TEST_F(VoiceTest, KeyTransposesEverySource) {
    struct Case {
        int key;
        double keysTranspose;
        double hz;
    };
    const Case cases[] = {
        {60, 1.0, 480.0}, {72, 1.0, 960.0}, {48, 1.0, 240.0}, {67, 1.0, 480.0 * std::pow(2.0, 7.0 / 12.0)},
        {72, 0.0, 480.0}, {48, 0.4, 480.0}, {72, 0.5, 960.0},
    };
    for (const Case& c : cases) {
        settings.params[ParamKeysTranspose] = c.keysTranspose;
        rig.engine->setSettings(settings);
        EXPECT_NEAR(pitchAfter({noteOn(c.key)}), c.hz, c.hz * 1e-3) << "key " << c.key;
        rig.run(256, {allSoundOff()});
    }
}

TEST_F(VoiceTest, LegatoKeepsTheTimelineAndFollowsThePitch) {
    EXPECT_NEAR(pitchAfter({noteOn(60)}), 480.0, 0.5);
    const double up = 480.0 * std::pow(2.0, 4.0 / 12.0);
    EXPECT_NEAR(pitchAfter({noteOn(64)}), up, 0.5);
    EXPECT_EQ(rig.engine->outFrame(), 19200);  // no restart
    EXPECT_NEAR(pitchAfter({noteOff(64)}), 480.0, 0.5);
    EXPECT_TRUE(rig.engine->playing());
    EXPECT_FALSE(rig.engine->releasing());
    rig.run(256, {noteOff(60)});
    EXPECT_TRUE(rig.engine->releasing());
}

TEST_F(VoiceTest, HeldKeysDecideThePitch) {
    struct Step {
        NoteEvent event;
        int32_t transpose;
        int32_t held;
        bool releasing;
    };
    const Step steps[] = {
        {noteOn(60), 0, 1, false},  {noteOn(64), 4, 2, false},  {noteOn(67), 7, 3, false},
        {noteOff(67), 4, 2, false}, {noteOff(60), 4, 1, false}, {noteOn(64), 4, 1, false},
        {noteOff(50), 4, 1, false}, {noteOff(64), 4, 0, true},  {noteOff(64), 4, 0, true},
        {noteOn(55), -5, 1, false}, {noteOn(62), 2, 2, false},  {allNotesOff(), 2, 0, true},
    };
    int index = 0;
    for (const Step& step : steps) {
        rig.run(64, {step.event});
        EXPECT_EQ(rig.engine->transpose(), step.transpose) << "step " << index;
        EXPECT_EQ(rig.engine->heldKeyCount(), step.held) << "step " << index;
        EXPECT_EQ(rig.engine->releasing(), step.releasing) << "step " << index;
        ++index;
    }
}

TEST_F(VoiceTest, SameKeyAgainRestartsTheTimeline) {
    rig.run(1000, {noteOn(60)});
    rig.run(10, {noteOn(60)});
    EXPECT_EQ(rig.engine->outFrame(), 10);
}

TEST_F(VoiceTest, VelocitySetsTheGain) {
    const std::pair<double, double> cases[] = {{1.0, 1.0}, {0.5, 0.65}, {0.0, 0.3}};
    for (const auto& [velocity, gain] : cases) {
        const Stereo out = rig.run(4800, {noteOn(60, velocity)});
        EXPECT_DOUBLE_EQ(rig.engine->velocityGain(), gain);
        EXPECT_NEAR(peakOf(out.left, 2400, 4800), 0.5 * gain, 1e-4) << velocity;
        rig.run(64, {allSoundOff()});
    }
}

TEST_F(VoiceTest, AttackRisesOverItsTime) {
    settings.params[ParamAttack] = 100.0;  // 4800 frames
    rig.engine->setSettings(settings);
    rig.sound(0, constant(0.5f, 1000));
    const Stereo out = rig.run(9600, {noteOn(60)});
    EXPECT_NEAR(out.left[2399], 0.25, 1e-4);
    EXPECT_NEAR(out.left[4799], 0.5, 1e-4);
    EXPECT_NEAR(out.left[9000], 0.5, 1e-6);
}

TEST_F(VoiceTest, ReleaseEndsTheVoice) {
    rig.sound(0, constant(0.5f, 1000));
    rig.run(4800, {noteOn(60)});
    // 5 ms at 48000 Hz: the level falls by e^(-5/240) a frame and passes 0.0001 at frame 443.
    const Stereo fading = rig.run(442, {noteOff(60)});
    EXPECT_TRUE(rig.engine->playing());
    EXPECT_NEAR(fading.left[0], 0.5 * std::exp(-5.0 / 240.0), 1e-6);
    const Stereo end = rig.run(256);
    EXPECT_FALSE(rig.engine->playing());
    EXPECT_GT(std::fabs(end.left[0]), 0.0f);
    EXPECT_LT(std::fabs(end.left[0]), 0.5 * 1e-4);
    EXPECT_EQ(peakOf(end.left, 1, 256), 0.0);
    EXPECT_EQ(rig.engine->level(), 0.0);
    EngineReport report;
    rig.engine->takeReport(report);
    EXPECT_FALSE(report.playing);
    EXPECT_EQ(report.position, -1.0);
}

TEST_F(VoiceTest, NewNoteDuringReleaseRisesFromTheCurrentLevel) {
    settings.params[ParamAttack] = 100.0;
    settings.params[ParamRelease] = 1000.0;
    rig.engine->setSettings(settings);
    rig.run(9600, {noteOn(60)});
    rig.run(4800, {noteOff(60)});
    const double before = rig.engine->level();
    EXPECT_NEAR(before, std::exp(-0.5), 1e-6);  // a tenth of the release time: e^(-5/10)
    rig.run(1, {noteOn(62)});
    EXPECT_EQ(rig.engine->outFrame(), 1);  // the timeline restarted
    EXPECT_NEAR(rig.engine->level(), before + 1.0 / 4800.0, 1e-9);
}

TEST_F(VoiceTest, AllSoundOffSilencesAtItsFrame) {
    rig.run(4800, {noteOn(60)});
    const Stereo out = rig.run(256, {allSoundOff(100)});
    EXPECT_GT(peakOf(out.left, 0, 100), 0.1);
    EXPECT_EQ(peakOf(out.left, 100, 256), 0.0);
    EXPECT_EQ(peakOf(out.right, 100, 256), 0.0);
    EXPECT_FALSE(rig.engine->playing());
    EXPECT_EQ(rig.engine->heldKeyCount(), 0);
}

TEST(MorphEngineVoice, NotesWaitForSettings) {
    Rig rig;
    rig.sound(0, constant(0.5f, 1000));
    const Stereo out = rig.run(512, {noteOn(60), allSoundOff(10), noteOn(60, 1.0, 20)});
    EXPECT_FALSE(rig.engine->playing());
    EXPECT_EQ(peakOf(out.left, 0, 512), 0.0);
}

TEST(MorphEngineVoice, EventsApplyAtTheirFramesInListOrder) {
    Rig rig;
    rig.engine->setSettings(measuringSettings());
    rig.sound(0, constant(0.5f, 1000));
    // Out of order: the note off at frame 50 comes after the note on at 200 and is applied there.
    Stereo out;
    out.left.assign(512, 0.0f);
    out.right.assign(512, 0.0f);
    const NoteEvent events[] = {noteOn(60, 1.0, 100), noteOn(64, 1.0, 200), noteOff(64, 50), noteOn(60, 1.0, 9999)};
    rig.engine->process(out.left.data(), out.right.data(), 512, events, 4);
    EXPECT_EQ(peakOf(out.left, 0, 100), 0.0);
    EXPECT_GT(out.left[150], 0.4f);
    // The last event lands at the block's end: 60 was pressed anew as the only key, a restart.
    EXPECT_EQ(rig.engine->outFrame(), 0);
    EXPECT_EQ(rig.engine->transpose(), 0);
}

}  // namespace
}  // namespace tolvane
