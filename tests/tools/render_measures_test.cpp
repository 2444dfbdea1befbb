// The preset measures on renders made up here: the energy above a band edge, the step against
// its neighbourhood, level and DC, and where the readers' loops wrap.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "render_measures.hpp"
#include "source_reading.hpp"

namespace tolvane::tools {
namespace {

constexpr double PI = 3.14159265358979323846;

RenderResult renderOf(double rate, double seconds, const std::function<double(double)>& signal) {
    RenderResult r;
    r.sampleRate = rate;
    const auto frames = static_cast<std::size_t>(seconds * rate);
    for (std::size_t n = 0; n < frames; ++n) {
        const auto value = static_cast<float>(signal(static_cast<double>(n) / rate));
        r.left.push_back(value);
        r.right.push_back(value);
    }
    return r;
}

TEST(RenderMeasures, EnergyAboveTheBandAgainstTheWindowsWhole) {
    const struct { double high, edge, expectDb, within; } cases[] = {
        {0.06, 11025.0, -18.5, 0.3},    // a 15 kHz tone 18.4 dB below a 1 kHz one
        {0.04, 11025.0, -22.0, 0.3},
        {0.5, 11025.0, -3.0, 0.3},      // as loud as it
        {0.06, 16000.0, -120.0, 60.0},  // above the edge: nothing
        {0.0, 11025.0, -120.0, 60.0},
    };
    for (const auto& c : cases) {
        const RenderResult r = renderOf(48000.0, 0.5, [&](double t) {
            return 0.5 * std::sin(2.0 * PI * 1000.0 * t) + c.high * std::sin(2.0 * PI * 15000.0 * t);
        });
        const RenderMeasures m = measureRender(r, c.edge);
        ASSERT_TRUE(m.bandMeasured);
        EXPECT_EQ(m.windowsJudged, 50);
        EXPECT_NEAR(m.worstBandDb, c.expectDb, c.within) << c.high << " above " << c.edge;
        EXPECT_EQ(m.windowsNearBand, c.expectDb >= -20.0 ? 50 : 0) << c.high << " above " << c.edge;
    }
    const RenderResult quiet = renderOf(48000.0, 0.1, [](double t) { return 1e-5 * std::sin(2.0 * PI * 15000.0 * t); });
    EXPECT_EQ(measureRender(quiet, 11025.0).windowsJudged, 0) << "below -80 dBFS nothing is judged";
    EXPECT_FALSE(measureRender(quiet, 24000.0).bandMeasured) << "the band reaches half the rate";
}

TEST(RenderMeasures, StepAgainstItsNeighbourhoodLevelAndDc) {
    const auto tone = [](double t) { return 0.01 + 0.5 * std::sin(2.0 * PI * 440.0 * t); };
    const RenderMeasures smooth = measureRender(renderOf(48000.0, 1.0, tone), 11025.0);
    EXPECT_LT(smooth.worstStep, 1.6) << "a sine's largest step is about 1.41 of its RMS step";
    EXPECT_NEAR(smooth.peak, 0.51, 0.001);
    EXPECT_NEAR(smooth.rms, std::sqrt(0.01 * 0.01 + 0.125), 0.001);
    EXPECT_NEAR(smooth.dc, 0.01, 0.0005);

    // the same tone jumping by 0.3 at 0.5 s: 0.3 against RMS steps of about 0.02
    const RenderMeasures jump = measureRender(renderOf(48000.0, 1.0, [&](double t) { return tone(t) + (t >= 0.5 ? 0.3 : 0.0); }), 11025.0);
    EXPECT_GT(jump.worstStep, 12.0);
    EXPECT_NEAR(jump.worstStepSeconds, 0.5, 1.0 / 48000.0);
}

TEST(SourceReading, BandAndLoopWrapsFollowTheRegionsAndPitches) {
    auto sound = std::make_shared<SoundData>();
    sound->sampleRate = 22050.0;
    sound->left.assign(22050, 0.1f);
    EngineSettings settings;  // two sources, one 4-bar transition
    RenderSounds sounds{};
    sounds[0] = sounds[1] = sound;
    settings.sources[1].pitch = 12.0;
    settings.sources[1].start = 0.5;
    // at 44100 Hz source A steps by 0.5 through 22050 frames, B by 1 through 11025
    const std::vector<int64_t> wraps = readerWrapFrames(settings, sounds, 44100.0, 120.0, 100000);
    EXPECT_EQ(wraps, (std::vector<int64_t>{11025, 22050, 33075, 44100, 44100, 55125, 66150, 77175, 88200, 88200, 99225}));
    EXPECT_DOUBLE_EQ(sourcesBandEdge(settings, sounds), 22050.0);
    settings.sources[1].pitch = -12.0;
    EXPECT_DOUBLE_EQ(sourcesBandEdge(settings, sounds), 11025.0);
}

}  // namespace
}  // namespace tolvane::tools
