// The engine answers at once when what should be heard changes: Morph moved in free timing, a
// legato key, a tempo change, a retriggered or stolen voice. Measured on the sound itself.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "morph_engine_test_support.hpp"

namespace tolvane {
namespace {

using namespace testing;

// Renders `frames` frames in blocks of `block`; before each block `before(frame)` may change the
// engine, and `events` are applied in the block that starts at frame `eventsAt`.
Stereo renderBlocks(MorphEngine& engine, int64_t frames, int64_t block,
                    const std::function<void(int64_t)>& before = {},
                    std::vector<NoteEvent> events = {}, int64_t eventsAt = 0) {
    Stereo out;
    out.left.assign(static_cast<std::size_t>(frames), 0.0f);
    out.right.assign(static_cast<std::size_t>(frames), 0.0f);
    for (int64_t done = 0; done < frames;) {
        const int64_t n = std::min(block, frames - done);
        if (before) before(done);
        const bool withEvents = done == eventsAt;
        const std::size_t at = static_cast<std::size_t>(done);
        engine.process(out.left.data() + at, out.right.data() + at, static_cast<uint32_t>(n),
                       withEvents ? events.data() : nullptr,
                       withEvents ? static_cast<uint32_t>(events.size()) : 0);
        done += n;
    }
    return out;
}

// ---- Free timing: Morph moved ------------------------------------------------------------------

// Four sines of 0.5 (seamless loops of one second) joined by three transitions of one type;
// every sound and every equal-power blend of two of them has an RMS of about 0.354.
struct FreeMorphRig {
    explicit FreeMorphRig(int32_t type) {
        settings = measuringSettings(4);
        settings.params[ParamSync] = 0.0;
        settings.params[ParamMorph] = 0.1;
        for (int k = 0; k < 3; ++k) setTransition(settings, k, type, 1.0, {0.0f, 1.0f});
        rig.engine->setSettings(settings);
        const double hz[] = {480.0, 600.0, 750.0, 960.0};
        for (int s = 0; s < 4; ++s) rig.sound(s, sine(hz[s], 48000));
    }
    EngineSettings settings;
    Rig rig;
};

struct MorphMove {
    const char* name;
    int64_t steps;      // Morph moves from 0.1 to 0.9 in this many blocks of 64 frames (1: a jump)
    bool betweenNotes;  // moved while the voice is silent, then a note follows
};

const MorphMove MORPH_MOVES[] = {
    {"jump during a note", 1, false},
    {"fast sweep during a note", 8, false},
    {"slow sweep during a note", 300, false},
    {"jump between notes", 1, true},
};

TEST(MorphEngineResponse, FreeMorphMovesNeverLeaveAGap) {
    constexpr int64_t CHANGE = 9600;  // the frame where Morph starts to move
    // Not Vocoder: between two pure tones of different pitch it is quiet by nature (the second
    // tone has no level inside the first one's envelope). Not Granular: its scattered grains of
    // a pure tone cancel one another in places even while Morph stands still.
    for (const int32_t type : {Crossfade, Spectral, Rhythmic}) {
        for (const MorphMove& move : MORPH_MOVES) {
            FreeMorphRig r(type);
            MorphEngine& engine = *r.rig.engine;
            const auto moveMorph = [&](int64_t frame) {
                if (frame < CHANGE) return;
                const double done = std::min(1.0, static_cast<double>((frame - CHANGE) / 64 + 1) / move.steps);
                engine.setParameter(ParamMorph, 0.1 + 0.8 * done);
            };
            Stereo out;
            if (move.betweenNotes) {
                renderBlocks(engine, CHANGE, 64, {}, {noteOn(60)});
                renderBlocks(engine, 4800, 64, {}, {noteOff(60)});
                ASSERT_FALSE(engine.playing());
                engine.setParameter(ParamMorph, 0.9);
                renderBlocks(engine, 4800, 64);
                out = renderBlocks(engine, CHANGE + 24000, 64, {}, {noteOn(60)});
            } else {
                out = renderBlocks(engine, CHANGE + 24000, 64, moveMorph, {noteOn(60)});
            }
            const double quietest = 0.5 * 0.5 / std::sqrt(2.0);
            for (std::size_t w = 512; w + 512 <= out.left.size(); w += 512) {
                ASSERT_GT(rmsOf(out.left, w, w + 512), 0.5 * quietest)
                    << "type " << type << ", " << move.name << ", window at " << w;
            }
        }
    }
}

// A change of Morph is heard within 1 ms in Crossfade and Granular: the output leaves that of an
// unchanged engine at once. Spectral and Vocoder take a new Morph within the transition as their
// frames are made (within the look-ahead), and one that moves to another transition within 6 ms.
// Not Rhythmic: there the grid decides when the sound switches.
TEST(MorphEngineResponse, FreeMorphChangeIsHeardAtOnce) {
    constexpr int64_t CHANGE = 9600;
    for (const int32_t type : {Crossfade, Spectral, Vocoder, Granular}) {
        for (const double target : {0.15, 0.5}) {  // within the first transition, and across two
            FreeMorphRig moved(type), still(type);
            const auto moveMorph = [&](int64_t frame) {
                if (frame == CHANGE) moved.rig.engine->setParameter(ParamMorph, target);
            };
            const Stereo a = renderBlocks(*moved.rig.engine, CHANGE + 4800, 64, moveMorph, {noteOn(60)});
            const Stereo b = renderBlocks(*still.rig.engine, CHANGE + 4800, 64, {}, {noteOn(60)});
            std::size_t first = a.left.size();
            for (std::size_t i = 0; i < a.left.size(); ++i) {
                if (std::fabs(a.left[i] - b.left[i]) > 1e-4) {
                    first = i;
                    break;
                }
            }
            EXPECT_GE(first, static_cast<std::size_t>(CHANGE)) << "type " << type;
            // Into another transition the look-ahead is made again from 5 ms (256 frames) on.
            const int64_t within = type == Crossfade || type == Granular ? 48 : target == 0.5 ? 256 + 48 : FFT_SIZE + HOP;
            EXPECT_LE(first, static_cast<std::size_t>(CHANGE + within))
                << "type " << type << " to " << target;
        }
    }
}

// ---- Morph smoothing --------------------------------------------------------------------------

// Sound A is a constant 0.5 and sound B silence, so the output is 0.5 cos(π/2 · Morph): the
// smoothed Morph, frame by frame.
TEST(MorphEngineResponse, MorphSmoothingIgnoresTheBlockSize) {
    constexpr int64_t CHANGE = 8192;
    constexpr int64_t FRAMES = CHANGE + 8192;
    constexpr double TIME_CONSTANT = 0.03;
    std::vector<float> reference;
    for (const int64_t block : {1, 16, 64, 512, 2048, 8192}) {
        EngineSettings s = measuringSettings(2);
        s.params[ParamSync] = 0.0;
        s.params[ParamMorph] = 0.0;
        setTransition(s, 0, Crossfade, 1.0, {0.0f, 1.0f});
        Rig rig;
        rig.engine->setSettings(s);
        rig.sound(0, constant(0.5f, 48000));
        rig.sound(1, constant(0.0f, 48000));
        const auto moveMorph = [&](int64_t frame) {
            if (frame == CHANGE) rig.engine->setParameter(ParamMorph, 0.8);
        };
        const Stereo out = renderBlocks(*rig.engine, FRAMES, block, moveMorph, {noteOn(60)});
        for (int64_t f = CHANGE; f < FRAMES; f += 97) {
            // One pole of 30 ms toward 0.8 from the change on.
            const double morph = 0.8 * (1.0 - std::exp(-static_cast<double>(f - CHANGE + 1) / (TIME_CONSTANT * TEST_RATE)));
            const double expected = 0.5 * std::cos(morph * 1.5707963267948966);
            ASSERT_NEAR(out.left[static_cast<std::size_t>(f)], expected, 0.01 * 0.5 * (1.0 - std::cos(0.8 * 1.5707963267948966)))
                << "block " << block << " frame " << f;
        }
        if (reference.empty()) reference = out.left;
        for (std::size_t i = 0; i < reference.size(); ++i)
            ASSERT_NEAR(out.left[i], reference[i], 1e-5) << "block " << block << " frame " << i;
    }
}

// ---- Legato and tempo -------------------------------------------------------------------------

TEST(MorphEngineResponse, LegatoPitchAndVelocityComeWithTheKey) {
    constexpr uint32_t KEY = 20480;
    for (const int32_t type : {Crossfade, Spectral}) {
        EngineSettings s = measuringSettings(2);
        setTransition(s, 0, type, 1.0, {0.0f, 0.0f});
        Rig again;
        again.engine->setSettings(s);
        again.sound(0, sine(480.0, 48000));
        again.sound(1, sine(480.0, 48000));
        renderBlocks(*again.engine, KEY, 512, {}, {noteOn(60)});
        const Stereo after = renderBlocks(*again.engine, 9600, 512, {}, {noteOn(72, 0.5)});
        EXPECT_EQ(again.engine->outFrame(), KEY + 9600) << "legato keeps the timeline";
        // The octave from 64 frames after the key on (Spectral: 320, the look-ahead made again
        // from 5 ms on), at the new velocity's gain.
        const std::size_t heard = type == Spectral ? 320 : 64;
        EXPECT_NEAR(frequencyOf(after.left, heard, heard + 480), 960.0, 10.0) << "type " << type;
        // The new velocity is reached within 5 ms (240 frames), gliding there.
        EXPECT_NEAR(peakOf(after.left, 320, 2400), 0.5 * 0.65, 0.02) << "type " << type;
        EXPECT_LT(largestStep(after.left, 1, 480), 0.5 * 2.0 * 3.14159 * 960.0 / TEST_RATE * 1.05) << "type " << type;
        EXPECT_NEAR(peakOf(after.left, 4800, 9600), 0.5 * 0.65, 0.01) << "type " << type;
    }
}

// Three sources of one level; the curve holds the second sound of each transition, so a tempo
// change that moves the position into the next transition changes the sound but not its level.
TEST(MorphEngineResponse, TempoChangeKeepsTheLevel) {
    for (const int32_t type : {Crossfade, Granular, Rhythmic}) {
        for (const double tempo : {240.0, 60.0, 150.0}) {
            EngineSettings s = measuringSettings(3);
            s.params[ParamLengthUnit] = 0.0;  // bars
            for (int k = 0; k < 2; ++k) setTransition(s, k, type, 1.0, {1.0f, 1.0f});
            Rig rig;
            rig.engine->setTempo(120.0);
            rig.engine->setSettings(s);
            rig.sound(0, sine(480.0, 48000));
            rig.sound(1, sine(600.0, 48000));
            rig.sound(2, sine(750.0, 48000));
            constexpr int64_t CHANGE = 60416;  // in the first transition at 120 and 60, the second at 240
            const auto changeTempo = [&](int64_t frame) {
                if (frame == CHANGE) rig.engine->setTempo(tempo);
            };
            const Stereo out = renderBlocks(*rig.engine, CHANGE + 9600, 512, changeTempo, {noteOn(60)});
            const double before = rmsOf(out.left, CHANGE - 4096, CHANGE);
            for (std::size_t w = CHANGE - 4096; w + 512 <= out.left.size(); w += 512) {
                const double db = 20.0 * std::log10(rmsOf(out.left, w, w + 512) / before);
                ASSERT_LT(std::fabs(db), 0.5) << "type " << type << " tempo " << tempo << " window " << w;
            }
        }
    }
}

// ---- Retrigger and voice steal ----------------------------------------------------------------

TEST(MorphEngineResponse, RetriggerAndStealDoNotClick) {
    struct Case {
        const char* name;
        uint32_t offset;  // frame of the new note within its block
        bool stolen;      // the key was let go first: the new note takes the releasing voice
    };
    const Case cases[] = {
        {"retrigger", 0, false}, {"retrigger mid-block", 37, false}, {"retrigger late", 200, false},
        {"steal during release", 0, true}, {"steal mid-block", 91, true},
    };
    for (const Case& c : cases) {
        EngineSettings s = measuringSettings(2);
        s.params[ParamRelease] = 400.0;
        setTransition(s, 0, Crossfade, 1.0, {0.0f, 0.0f});
        Rig rig;
        rig.engine->setSettings(s);
        // A tone with an overtone: its steps are largest at the zero crossings.
        std::vector<float> tone = sine(480.0, 48000, 0.4);
        const std::vector<float> third = sine(1440.0, 48000, 0.1);
        for (std::size_t i = 0; i < tone.size(); ++i) tone[i] += third[i];
        rig.sound(0, tone);
        rig.sound(1, tone);
        constexpr int64_t KEY_BLOCK = 20480;
        std::vector<float> out;
        Stereo first = renderBlocks(*rig.engine, KEY_BLOCK - 2560, 256, {}, {noteOn(60)});
        out = first.left;
        Stereo middle = renderBlocks(*rig.engine, 2560, 256, {}, {noteOff(60)}, c.stolen ? 0 : -1);
        out.insert(out.end(), middle.left.begin(), middle.left.end());
        Stereo last = renderBlocks(*rig.engine, 4800, 256, {}, {noteOn(60, 1.0, c.offset)});
        out.insert(out.end(), last.left.begin(), last.left.end());
        const std::size_t key = static_cast<std::size_t>(KEY_BLOCK + c.offset);
        // A stolen voice was releasing: the new note is louder, and its own steps count too.
        const double before = largestStep(out, key - 2000, key);
        const double after = largestStep(out, key + 2000, key + 4000);
        const double at = largestStep(out, key, key + 2000);
        EXPECT_LE(at, std::max(before, after)) << c.name;
        EXPECT_GT(peakOf(out, key + 1200, key + 4000), 0.3) << c.name << ": the new note sounds";
    }
}

}  // namespace
}  // namespace tolvane
