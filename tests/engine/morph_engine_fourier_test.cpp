// The engine's spectral path: frames made ahead by the generator and played from the overlap
// buffers in Spectral and Vocoder transitions.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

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

// Harmonics of `hz` below 10 kHz at 22,050 Hz, the n-th at 0.3 / n: a looped sound whose length
// is no whole number of periods, so every loop wrap steps.
std::vector<float> harmonicsAt22050(double hz, double seconds) {
    constexpr double rate = 22050.0;
    std::vector<float> out(static_cast<std::size_t>(seconds * rate));
    for (std::size_t i = 0; i < out.size(); ++i) {
        double v = 0.0;
        for (int n = 1; n * hz < 10000.0; ++n) v += 0.3 / n * std::sin(TWO_PI * n * hz * static_cast<double>(i) / rate);
        out[i] = static_cast<float>(v);
    }
    return out;
}

// The largest share, in dB, of a 10 ms window's energy (Hann-windowed) above `edge` Hz.
double worstShareAbove(const std::vector<float>& x, std::size_t from, double edge) {
    const std::size_t n = static_cast<std::size_t>(TEST_RATE / 100.0);
    std::vector<double> window(n), cosine(n), sine(n);
    for (std::size_t i = 0; i < n; ++i) {
        window[i] = 0.5 - 0.5 * std::cos(TWO_PI * static_cast<double>(i) / n);
        cosine[i] = std::cos(TWO_PI * static_cast<double>(i) / n);
        sine[i] = std::sin(TWO_PI * static_cast<double>(i) / n);
    }
    double worst = -400.0;
    for (std::size_t at = from; at + n <= x.size(); at += n) {
        double all = 0.0, above = 0.0;
        for (std::size_t k = 0; k <= n / 2; ++k) {
            double re = 0.0, im = 0.0;
            for (std::size_t i = 0; i < n; ++i) {
                const double v = x[at + i] * window[i];
                re += v * cosine[k * i % n];
                im -= v * sine[k * i % n];
            }
            all += re * re + im * im;
            if (static_cast<double>(k) * TEST_RATE / static_cast<double>(n) >= edge) above += re * re + im * im;
        }
        worst = std::max(worst, 10.0 * std::log10(above / all + 1e-30));
    }
    return worst;
}

TEST(MorphEngineSpectral, VocoderKeepsTheBandAboveBandLimitedSourcesEmpty) {
    // Read band-limited at 48 kHz, both sounds leave only faint residue above 11 kHz, most of it
    // at the images of their partials; the first sound's loop wraps add a little of its own.
    // Divided by the second sound's near-empty envelope there, that residue would come back at
    // the first sound's envelope (windows with the band above 11.3 kHz within a few dB of the whole).
    for (const float amount : {0.25f, 0.75f}) {
        EngineSettings s = measuringSettings();
        setTransition(s, 0, Vocoder, 10.0, {amount, amount});
        Rig rig;
        rig.engine->setSettings(s);
        rig.sound(0, harmonicsAt22050(220.0, 0.2437), {}, 22050.0);
        rig.sound(1, harmonicsAt22050(330.0, 0.3111), {}, 22050.0);
        const Stereo out = rig.run(30000, {noteOn(60)});
        EXPECT_LT(worstShareAbove(out.left, 4800, 11300.0), -40.0) << "amount " << amount;
    }
}

}  // namespace
}  // namespace tolvane
