// Clean transitions of the timeline itself: loop wraps, grains entering a Granular transition
// again, and a Free-timing note after Morph moved while silent. Small synthetic sources.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "morph_engine_test_support.hpp"

namespace tolvane {
namespace {

using namespace testing;

// A loop of two transitions between tones whose wrap falls far from a zero crossing: the
// timeline jumps from the end of source C back to source A.
TEST(MorphEngineClean, ALoopWrapCrossesOverWithoutAStep) {
    for (const int32_t type : {Crossfade, Spectral, Granular, Rhythmic}) {
        for (const int transitions : {1, 2}) {
            EngineSettings s = measuringSettings(transitions + 1);
            for (int k = 0; k < transitions; ++k) setTransition(s, k, type, 0.25, {1.0f, 1.0f});
            if (transitions == 1) setTransition(s, 0, type, 0.25, {0.0f, 1.0f});
            Rig rig;
            rig.engine->setSettings(s);
            // 0.25 s is 12000 frames: a cosine of 100 Hz stands at its peak at every wrap.
            rig.sound(0, sine(100.0, 48000, 0.5));
            std::vector<float> peakAtWrap(48000);
            for (std::size_t i = 0; i < peakAtWrap.size(); ++i)
                peakAtWrap[i] = static_cast<float>(0.5 * std::cos(TWO_PI * 250.0 * static_cast<double>(i) / TEST_RATE));
            rig.sound(1, peakAtWrap);
            rig.sound(2, peakAtWrap);
            const Stereo out = rig.run(static_cast<int64_t>(transitions) * 12000 * 3 + 4800, {noteOn(60)});
            for (int pass = 1; pass <= 2; ++pass) {
                const std::size_t wrap = static_cast<std::size_t>(pass * transitions * 12000);
                const double before = largestStep(out.left, wrap - 2400, wrap);
                const double at = largestStep(out.left, wrap, wrap + 960);
                EXPECT_LE(at, 2.0 * before) << "type " << type << ", " << transitions << " transitions, wrap " << pass;
            }
        }
    }
}

// Crossfade A to B, then Granular B to C, looping: every pass's first 40 ms in the Granular
// transition is mostly B (its first sound), not C.
TEST(MorphEngineClean, GrainsEnteringAGranularTransitionAgainStartFromItsFirstSound) {
    EngineSettings s = measuringSettings(3);
    setTransition(s, 0, Crossfade, 0.5, {0.0f, 1.0f});
    setTransition(s, 1, Granular, 0.5, {0.0f, 1.0f});
    Rig rig;
    rig.engine->setSettings(s);
    rig.sound(0, sine(300.0, 48000));
    rig.sound(1, sine(480.0, 48000));
    rig.sound(2, sine(750.0, 48000));
    const Stereo out = rig.run(48000 * 3, {noteOn(60)});
    for (int pass = 0; pass < 3; ++pass) {
        const std::size_t entry = static_cast<std::size_t>(pass * 48000 + 24000);
        const double b = toneLevel(out.left, entry, entry + 1920, 480.0);
        const double c = toneLevel(out.left, entry, entry + 1920, 750.0);
        EXPECT_GT(decibels(b / std::max(c, 1e-9)), 6.0) << "pass " << pass;
    }
}

// Free timing: Morph moved to the end while no voice sounds; the next note starts there.
TEST(MorphEngineClean, ANoteAfterMorphMovedWhileSilentStartsWhereMorphIs) {
    EngineSettings s = measuringSettings(4);
    s.params[ParamSync] = 0.0;
    s.params[ParamMorph] = 0.0;
    for (int k = 0; k < 3; ++k) setTransition(s, k, Crossfade, 1.0, {0.0f, 1.0f});
    Rig rig;
    rig.engine->setSettings(s);
    const double hz[] = {300.0, 480.0, 600.0, 750.0};
    for (int k = 0; k < 4; ++k) rig.sound(k, sine(hz[k], 48000));
    rig.run(4800, {noteOn(60)});
    rig.run(4800, {noteOff(60)});
    ASSERT_FALSE(rig.engine->playing());
    rig.engine->setParameter(ParamMorph, 1.0);
    const Stereo out = rig.run(1200, {noteOn(60)});  // its first 25 ms
    const double last = toneLevel(out.left, 0, 1200, hz[3]);
    EXPECT_GT(last, 0.2);
    for (int k = 0; k < 3; ++k) EXPECT_LT(toneLevel(out.left, 0, 1200, hz[k]), 0.05 * last) << "source " << k;
}

// A Granular note in the middle of its transition: grains scatter into the past, but none reads
// before the note's first frame, so the note sounds from its start.
TEST(MorphEngineClean, AGranularNoteSoundsFromItsFirstFrame) {
    EngineSettings s = measuringSettings(2);
    s.params[ParamSync] = 0.0;
    s.params[ParamMorph] = 0.5;
    setTransition(s, 0, Granular, 1.0, {0.0f, 1.0f});
    Rig rig;
    rig.engine->setSettings(s);
    rig.sound(0, constant(0.5f, 48000));
    rig.sound(1, constant(0.5f, 48000));
    for (int note = 0; note < 8; ++note) {
        const Stereo out = rig.run(4800, {noteOn(60 + note)});
        rig.run(4800, {allSoundOff()});
        // 1 ms attack: from frame 48 on the level is whole, and the grains add up to sound.
        for (std::size_t w = 48; w < 480; w += 48)
            EXPECT_GT(peakOf(out.left, w, w + 48), 0.1) << "note " << note << ", frames " << w << " on";
    }
}

}  // namespace
}  // namespace tolvane
