// The engine's spectral path: frames made ahead by the generator and played from the overlap
// buffers in Spectral and Vocoder transitions.
#include <gtest/gtest.h>

#include "morph_engine_test_support.hpp"

namespace tolvane {
namespace {

using namespace testing;

Stereo playHeld(int32_t type, float amount, int64_t frames) {
    Rig rig;
    EngineSettings s = measuringSettings();
    setTransition(s, 0, type, 1.0, {amount, amount});
    rig.engine->setSettings(s);
    EXPECT_EQ(rig.engine->needsSpectra(), type == Spectral || type == Vocoder);
    rig.sound(0, sine(300.0, 48000), sine(450.0, 48000, 0.25));
    rig.sound(1, sine(700.0, 48000, 0.3));
    return rig.run(frames, {noteOn(60)});
}

TEST(MorphEngineSpectral, HeldAtEitherEndPlaysThatSound) {
    struct Case {
        int32_t type;
        float amount;
    };
    const Case cases[] = {{Spectral, 0.0f}, {Spectral, 1.0f}, {Vocoder, 0.0f}, {Vocoder, 1.0f}};
    for (const Case& c : cases) {
        const Stereo expected = playHeld(Crossfade, c.amount, 12000);
        const Stereo out = playHeld(c.type, c.amount, 12000);
        // Four overlapping frames cover every output frame from the note's first one on; the
        // attack (48 frames) is left out as it shapes the output after the frames are made.
        for (std::size_t f = 100; f < 12000; ++f) {
            ASSERT_NEAR(out.left[f], expected.left[f], 2e-4) << "type " << c.type << " amount " << c.amount << " frame " << f;
            ASSERT_NEAR(out.right[f], expected.right[f], 2e-4) << "type " << c.type << " amount " << c.amount << " frame " << f;
        }
    }
}

TEST(MorphEngineSpectral, OverlapIsPlayedOnceAndCleared) {
    // A second note restarts the timeline: past the old voice's short fade, nothing of the first
    // note's frames may sound again.
    Rig rig;
    EngineSettings s = measuringSettings();
    setTransition(s, 0, Spectral, 1.0, {0.0f, 0.0f});
    rig.engine->setSettings(s);
    rig.sound(0, sine(300.0, 48000));
    rig.run(6000, {noteOn(60)});
    rig.sound(0, constant(0.0f, 1000));
    // The first note left frames made up to 8048 in the buffers.
    const Stereo out = rig.run(9000, {noteOff(60), noteOn(62)});
    const std::size_t fade = static_cast<std::size_t>(rig.engine->retriggerFadeFrames());
    EXPECT_EQ(peakOf(out.left, fade, 9000), 0.0);
}

}  // namespace
}  // namespace tolvane
