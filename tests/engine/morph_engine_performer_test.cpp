// The performer's controllers: sustain pedal, pitch bend and its range, mod wheel, pressure,
// MPE member channels, glide. Each is measured on the tones it moves.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "morph_engine_test_support.hpp"

namespace tolvane {
namespace {

using namespace testing;

constexpr double A4 = 440.0;   // key 60 plays the sources untransposed
constexpr double E5 = 660.0;   // the second source in the Morph tests
constexpr uint32_t BLOCK = 64;

double semitonesUp(double hz, double semitones) { return hz * std::pow(2.0, semitones / 12.0); }

// Renders `frames` frames in blocks of 64; `events` go into the first block.
Stereo play(Rig& rig, int64_t frames, std::vector<NoteEvent> events = {}) {
    Stereo out;
    out.left.assign(static_cast<std::size_t>(frames), 0.0f);
    out.right.assign(static_cast<std::size_t>(frames), 0.0f);
    for (int64_t done = 0; done < frames; done += BLOCK) {
        const uint32_t n = static_cast<uint32_t>(std::min<int64_t>(BLOCK, frames - done));
        const bool first = done == 0;
        rig.engine->process(out.left.data() + done, out.right.data() + done, n, first ? events.data() : nullptr,
                            first ? static_cast<uint32_t>(events.size()) : 0);
    }
    return out;
}

struct PerformerRig {
    PerformerRig(int voices, int32_t type = Crossfade, bool secondSound = false) {
        settings = measuringSettings(2);
        settings.voices = voices;
        settings.params[ParamRelease] = 50.0;
        settings.params[ParamOutputLevel] = -12.0;
        // A flat curve: the crossfade of two equal tones stays at one level.
        setTransition(settings, 0, type, 1.0, {0.0f, 0.0f});
        rig.engine->setSettings(settings);
        rig.sound(0, sine(A4, 48000));
        rig.sound(1, sine(secondSound ? E5 : A4, 48000));
    }
    void apply() { rig.engine->setSettings(settings); }
    EngineSettings settings;
    Rig rig;
};

// ---- Sustain ----------------------------------------------------------------------------------

TEST(MorphEnginePerformer, SustainHoldsReleasesUntilThePedalLifts) {
    for (const int voices : {1, 8}) {
        PerformerRig r(voices);
        play(r.rig, 4800, {noteOn(60), controller(64, 127), noteOff(60)});
        Stereo held = play(r.rig, 9600);
        EXPECT_GT(toneLevel(held.left, 4800, 9600, A4), 0.05) << voices << " voices: the pedal holds the note";
        play(r.rig, 9600, {controller(64, 0)});
        EXPECT_FALSE(r.rig.engine->playing()) << voices << " voices: the pedal lifted releases it";
    }
}

TEST(MorphEnginePerformer, WithOneVoiceTheHeldKeyRulesSeeASustainedKeyAsHeld) {
    PerformerRig r(1);
    // 60 held, 67 legato over it and let go under the pedal: 67 still sounds.
    play(r.rig, 4800, {controller(64, 127), noteOn(60), noteOn(67), noteOff(67)});
    Stereo out = play(r.rig, 4800);
    EXPECT_GT(toneLevel(out.left, 960, 4800, semitonesUp(A4, 7)), 0.05);
    // The pedal lifts: 67 goes, and 60, still held, sounds again.
    play(r.rig, 960, {controller(64, 0)});
    out = play(r.rig, 4800);
    EXPECT_GT(toneLevel(out.left, 960, 4800, A4), 0.05);
    EXPECT_LT(toneLevel(out.left, 960, 4800, semitonesUp(A4, 7)), 0.005);
}

// ---- Pitch bend -------------------------------------------------------------------------------

struct BendCase {
    const char* name;
    int value;
    double bendRange;
    double semitones;
};

TEST(MorphEnginePerformer, PitchBendIsHeardWithin11MillisecondsInEveryType) {
    const BendCase cases[] = {
        {"up, range 2", 16383, 2.0, 2.0},
        {"down, range 2", 0, 2.0, -2.0},
        {"up, range 12", 16383, 12.0, 12.0},
        {"half down, range 24", 4096, 24.0, -12.0},
    };
    for (const int32_t type : {Crossfade, Spectral, Vocoder, Granular, Rhythmic}) {
        for (const BendCase& c : cases) {
            PerformerRig r(8, type);
            r.settings.bendRange = c.bendRange;
            r.apply();
            play(r.rig, 9600, {noteOn(60)});
            const Stereo out = play(r.rig, 9600, {pitchBend(c.value)});
            const std::size_t heard = 528;  // 11 ms
            const double bent = toneLevel(out.left, heard, heard + 1920, semitonesUp(A4, c.semitones));
            const double plain = toneLevel(out.left, heard, heard + 1920, A4);
            EXPECT_GT(bent, 4.0 * plain) << c.name << ", type " << type;
            EXPECT_GT(toneLevel(out.left, 4800, 9600, semitonesUp(A4, c.semitones)), 0.05) << c.name << ", type " << type;
        }
    }
}

TEST(MorphEnginePerformer, BendRangeMessagesSetTheRange) {
    PerformerRig r(8);
    // RPN 0 on the channel: 7 semitones.
    play(r.rig, 4800, {noteOn(60), controller(101, 0), controller(100, 0), controller(6, 7), controller(38, 0)});
    const Stereo out = play(r.rig, 9600, {pitchBend(16383)});
    EXPECT_GT(toneLevel(out.left, 4800, 9600, semitonesUp(A4, 7)), 0.05);
}

TEST(MorphEnginePerformer, ABendRampMovesWithoutSteps) {
    // Two semitones over half a second in 64-frame blocks, a new value every block: the pitch
    // moves smoothly, so the tone's sample steps stay those of a sine of that pitch.
    PerformerRig r(8);
    play(r.rig, 9600, {noteOn(60)});
    std::vector<float> out;
    for (int b = 0; b < 375; ++b) {
        const Stereo block = play(r.rig, BLOCK, {pitchBend(8192 + b * 8191 / 374)});
        out.insert(out.end(), block.left.begin(), block.left.end());
    }
    const double amplitude = peakOf(out, 4800, out.size());
    const double highest = semitonesUp(A4, 2.0);
    EXPECT_LT(largestStep(out, 1, out.size()), amplitude * 2.0 * 3.14159265 * highest / TEST_RATE * 1.1);
}

// ---- Mod wheel --------------------------------------------------------------------------------

TEST(MorphEnginePerformer, TheWheelPlaysMorphTowardTheEnd) {
    struct Case {
        int wheel;
        double knob;
        double shareOfSecond;  // of the second sound's level in the whole
    };
    // knob + wheel x (1 - knob): full travel reaches the end from any knob.
    for (const Case c : {Case{127, 0.0, 1.0}, Case{127, 0.6, 1.0}, Case{0, 0.0, 0.0}}) {
        PerformerRig r(8, Crossfade, true);
        r.settings.params[ParamSync] = 0.0;
        r.settings.params[ParamMorph] = c.knob;
        setTransition(r.settings, 0, Crossfade, 1.0, {0.0f, 1.0f});
        r.apply();
        play(r.rig, 4800, {noteOn(60)});
        const Stereo out = play(r.rig, 14400, {controller(1, c.wheel)});
        const double a = toneLevel(out.left, 9600, 14400, A4), b = toneLevel(out.left, 9600, 14400, E5);
        EXPECT_NEAR(b / (a + b), c.shareOfSecond, 0.05) << "wheel " << c.wheel << " knob " << c.knob;
    }
}

// ---- Pressure ---------------------------------------------------------------------------------

TEST(MorphEnginePerformer, PressureSetsTheLevelOnceItIsReceived) {
    PerformerRig r(8);
    const Stereo before = play(r.rig, 9600, {noteOn(60)});
    const double full = toneLevel(before.left, 4800, 9600, A4);
    Stereo out = play(r.rig, 9600, {channelPressure(0)});
    EXPECT_NEAR(decibels(toneLevel(out.left, 4800, 9600, A4) / full), -12.0, 0.5);
    out = play(r.rig, 9600, {channelPressure(127)});
    EXPECT_NEAR(decibels(toneLevel(out.left, 4800, 9600, A4) / full), 0.0, 0.5);
    // A new note starts at full level, whatever the pressure said before.
    out = play(r.rig, 9600, {noteOn(67), channelPressure(0, 0, 0)});
    play(r.rig, 64, {noteOn(64)});
    out = play(r.rig, 9600);
    EXPECT_NEAR(decibels(toneLevel(out.left, 4800, 9600, semitonesUp(A4, 4)) / full), 0.0, 1.0);
}

TEST(MorphEnginePerformer, PolyphonicAftertouchTouchesOnlyItsKey) {
    PerformerRig r(8);
    const Stereo before = play(r.rig, 9600, {noteOn(60), noteOn(67)});
    const double c = toneLevel(before.left, 4800, 9600, A4);
    const double g = toneLevel(before.left, 4800, 9600, semitonesUp(A4, 7));
    const Stereo out = play(r.rig, 9600, {polyPressure(67, 0)});
    EXPECT_NEAR(decibels(toneLevel(out.left, 4800, 9600, A4) / c), 0.0, 0.5);
    EXPECT_NEAR(decibels(toneLevel(out.left, 4800, 9600, semitonesUp(A4, 7)) / g), -12.0, 0.5);
}

// ---- MPE --------------------------------------------------------------------------------------

TEST(MorphEnginePerformer, MpeMemberChannelsShapeOnlyTheirOwnNote) {
    for (const bool bySettings : {true, false}) {
        PerformerRig r(8, Crossfade, true);
        r.settings.params[ParamSync] = 0.0;
        r.settings.mpe = bySettings;
        setTransition(r.settings, 0, Crossfade, 1.0, {0.0f, 1.0f});
        r.apply();
        std::vector<NoteEvent> start;
        if (!bySettings) {
            // The MPE configuration message on the master channel: a lower zone of 15 members.
            start = {controller(101, 0, 0), controller(100, 6, 0), controller(6, 15, 0)};
        }
        start.push_back(onChannel(noteOn(60), 1));
        start.push_back(onChannel(noteOn(67), 2));
        play(r.rig, 4800, start);
        const double oneUp = semitonesUp(A4, 1.0);
        const double fifth = semitonesUp(A4, 7.0), fifthOfSecond = semitonesUp(E5, 7.0);
        // One semitone of the member channels' 48 on channel 2, slide to the end on channel 3.
        const Stereo out = play(r.rig, 14400, {pitchBend(8192 + 8191 / 48, 1), controller(74, 127, 2)});
        EXPECT_GT(toneLevel(out.left, 9600, 14400, oneUp), 0.05) << "by settings " << bySettings;
        EXPECT_LT(toneLevel(out.left, 9600, 14400, A4), 0.005) << "by settings " << bySettings;
        EXPECT_GT(toneLevel(out.left, 9600, 14400, fifthOfSecond), 0.05) << "the slide moves 67 to the second sound";
        EXPECT_LT(toneLevel(out.left, 9600, 14400, fifth), 0.005);
        EXPECT_LT(toneLevel(out.left, 9600, 14400, semitonesUp(E5, 1.0)), 0.005) << "60 keeps to the first sound";
        // Pressure on channel 2 lowers only its note.
        const double before = toneLevel(out.left, 9600, 14400, fifthOfSecond);
        const Stereo pressed = play(r.rig, 9600, {channelPressure(0, 1)});
        EXPECT_NEAR(decibels(toneLevel(pressed.left, 4800, 9600, fifthOfSecond) / before), 0.0, 0.5);
        EXPECT_LT(toneLevel(pressed.left, 4800, 9600, oneUp), toneLevel(out.left, 9600, 14400, oneUp) * 0.3);
    }
}

TEST(MorphEnginePerformer, TheMasterChannelSpeaksForEveryNote) {
    PerformerRig r(8);
    r.settings.mpe = true;
    r.apply();
    play(r.rig, 4800, {onChannel(noteOn(60), 1), onChannel(noteOn(67), 2)});
    const Stereo out = play(r.rig, 9600, {pitchBend(16383, 0)});
    EXPECT_GT(toneLevel(out.left, 4800, 9600, semitonesUp(A4, 2.0)), 0.05);
    EXPECT_GT(toneLevel(out.left, 4800, 9600, semitonesUp(A4, 9.0)), 0.05);
}

// ---- Glide ------------------------------------------------------------------------------------

TEST(MorphEnginePerformer, WithOneVoiceALegatoKeyGlides) {
    PerformerRig r(1);
    r.settings.glide = 100.0;
    r.apply();
    play(r.rig, 4800, {noteOn(60)});
    const Stereo out = play(r.rig, 14400, {noteOn(72)});
    const double halfway = frequencyOf(out.left, 2040, 2760);  // about 50 ms in
    EXPECT_GT(halfway, A4 * 1.25);
    EXPECT_LT(halfway, A4 * 1.6);
    EXPECT_NEAR(frequencyOf(out.left, 7200, 14400), 2.0 * A4, 2.0);
    // Without glide the new pitch is there at once.
    r.settings.glide = 0.0;
    r.apply();
    play(r.rig, 4800, {noteOff(72), noteOff(60)});
    play(r.rig, 9600);
    play(r.rig, 4800, {noteOn(60)});
    const Stereo jump = play(r.rig, 4800, {noteOn(72)});
    EXPECT_NEAR(frequencyOf(jump.left, 240, 1200), 2.0 * A4, 5.0);
}

}  // namespace
}  // namespace tolvane
