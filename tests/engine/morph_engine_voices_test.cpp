// Voices: every note its own timeline, readers and envelope, summed into the shared output;
// allocation, stealing and the report of every sounding voice. Measured on the sound.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "morph_engine_test_support.hpp"

namespace tolvane {
namespace {

using namespace testing;

constexpr double A4 = 440.0;  // key 60 plays the sources untransposed

double keyHz(int key) { return A4 * std::pow(2.0, (key - ROOT_KEY) / 12.0); }

// Two sources of the same seamless 440 Hz sine: whatever the morph, key k plays keyHz(k).
struct ToneRig {
    explicit ToneRig(int voices, int32_t type = Crossfade, double release = 5.0) {
        settings = measuringSettings(2);
        settings.voices = voices;
        settings.params[ParamRelease] = release;
        settings.params[ParamOutputLevel] = -12.0;  // room for chords below the limiter
        // A flat curve: the crossfade of two equal tones stays at one level.
        setTransition(settings, 0, type, 1.0, {0.0f, 0.0f});
        rig.engine->setSettings(settings);
        rig.sound(0, sine(A4, 48000));
        rig.sound(1, sine(A4, 48000));
    }
    double level(const Stereo& out, int key, std::size_t from, std::size_t to) const {
        return toneLevel(out.left, from, to, keyHz(key));
    }
    EngineSettings settings;
    Rig rig;
};

TEST(MorphEngineVoices, AChordSoundsEveryKey) {
    for (const int32_t type : {Crossfade, Spectral, Vocoder, Granular, Rhythmic}) {
        ToneRig r(8, type);
        const Stereo out = r.rig.run(24000, {noteOn(60), noteOn(64), noteOn(67)});
        EXPECT_EQ(r.rig.engine->soundingVoices(), 3) << "type " << type;
        const double c = r.level(out, 60, 4800, 14400), e = r.level(out, 64, 4800, 14400),
                     g = r.level(out, 67, 4800, 14400);
        const double loudest = std::max({c, e, g}), quietest = std::min({c, e, g});
        EXPECT_GT(quietest, 0.05) << "type " << type;
        EXPECT_LT(decibels(loudest / quietest), 6.0) << "type " << type;
    }
}

TEST(MorphEngineVoices, OneVoicePlaysAChordLegato) {
    ToneRig r(1);
    const Stereo out = r.rig.run(24000, {noteOn(60), noteOn(64), noteOn(67)});
    EXPECT_EQ(r.rig.engine->soundingVoices(), 1);
    EXPECT_EQ(r.rig.engine->heldKeyCount(), 3);
    const double g = r.level(out, 67, 4800, 14400);
    EXPECT_GT(g, 0.1);
    EXPECT_LT(r.level(out, 60, 4800, 14400), g * 0.01);
    EXPECT_LT(r.level(out, 64, 4800, 14400), g * 0.01);
}

TEST(MorphEngineVoices, NotesTakeAFreeVoiceThenTheQuietestReleasedOneThenTheOldest) {
    ToneRig r(2, Crossfade, 2000.0);
    r.rig.run(4800, {noteOn(60), noteOn(64)});
    // Both voices sound: the oldest (60) is taken.
    Stereo out = r.rig.run(9600, {noteOn(67)});
    EXPECT_LT(r.level(out, 60, 4800, 9600), 0.001);
    EXPECT_GT(r.level(out, 64, 4800, 9600), 0.05);
    EXPECT_GT(r.level(out, 67, 4800, 9600), 0.05);
    // 67 released, 64 held: the released voice is taken, though 64 is older.
    r.rig.run(480, {noteOff(67)});
    out = r.rig.run(9600, {noteOn(72)});
    EXPECT_LT(r.level(out, 67, 4800, 9600), 0.001);
    EXPECT_GT(r.level(out, 64, 4800, 9600), 0.05);
    EXPECT_GT(r.level(out, 72, 4800, 9600), 0.05);
}

TEST(MorphEngineVoices, TheSameKeyAgainRetriggersItsOwnVoice) {
    ToneRig r(4, Crossfade, 2000.0);
    r.rig.run(4800, {noteOn(60)});
    r.rig.run(4800, {noteOff(60)});
    r.rig.run(4800, {noteOn(60)});
    EXPECT_EQ(r.rig.engine->soundingVoices(), 1);
    EXPECT_EQ(r.rig.engine->outFrame(), 4800) << "its timeline started again";
}

TEST(MorphEngineVoices, ATakenVoiceFadesOutWithoutAClick) {
    for (const uint32_t offset : {0u, 37u, 200u}) {
        ToneRig r(2, Crossfade, 400.0);
        // A tone with an overtone: its steps are largest at the zero crossings.
        std::vector<float> tone = sine(A4, 48000, 0.4);
        const std::vector<float> third = sine(3.0 * A4, 48000, 0.1);
        for (std::size_t i = 0; i < tone.size(); ++i) tone[i] += third[i];
        r.rig.sound(0, tone);
        r.rig.sound(1, tone);
        std::vector<float> out = r.rig.run(20480, {noteOn(60), noteOn(60 + 12)}).left;
        const Stereo after = r.rig.run(4800, {noteOn(67, 1.0, offset)});  // takes the oldest, key 60
        out.insert(out.end(), after.left.begin(), after.left.end());
        const std::size_t key = 20480 + offset;
        const double before = largestStep(out, key - 2000, key);
        const double later = largestStep(out, key + 2000, key + 4000);
        // Three tones meet while the taken one fades: a little more than two alone, far from a
        // cut voice's step (a quarter of its amplitude and more).
        EXPECT_LE(largestStep(out, key, key + 2000), 1.25 * std::max(before, later)) << "offset " << offset;
    }
}

TEST(MorphEngineVoices, FewerVoicesReleaseTheOnesAbove) {
    ToneRig r(8);
    r.rig.run(4800, {noteOn(60), noteOn(62), noteOn(64), noteOn(65)});
    ASSERT_EQ(r.rig.engine->soundingVoices(), 4);
    r.settings.voices = 2;
    r.rig.engine->setSettings(r.settings);
    r.rig.run(9600);
    EXPECT_EQ(r.rig.engine->soundingVoices(), 2);
}

TEST(MorphEngineVoices, TheReportListsEverySoundingVoiceOldestFirst) {
    ToneRig r(8);
    r.settings.params[ParamSync] = 1.0;
    r.rig.engine->setSettings(r.settings);
    r.rig.run(4800, {noteOn(60)});
    r.rig.run(2400, {noteOn(64)});
    EngineReport report;
    r.rig.engine->takeReport(report);
    ASSERT_EQ(report.voiceCount, 2);
    // Timelines of one second each, started 4800 frames apart.
    EXPECT_NEAR(report.voices[0].position, 7200.0 / 48000.0, 1e-3);
    EXPECT_NEAR(report.voices[1].position, 2400.0 / 48000.0, 1e-3);
    EXPECT_EQ(report.position, report.voices[1].position);
    r.rig.run(4800, {allSoundOff()});
    r.rig.engine->takeReport(report);
    EXPECT_EQ(report.voiceCount, 0);
    EXPECT_FALSE(report.playing);
}

}  // namespace
}  // namespace tolvane
