// The offline render: its length rule and limits, the snapshot it takes of the plug-in, and
// that nothing the editor does meanwhile reaches it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "plugin/offline_render.hpp"
#include "plugin/plugin_core.hpp"
#include "sounds/base64.hpp"
#include "test_sounds.hpp"
#include "tests/support/frequency_levels.hpp"

namespace tolvane {
namespace {

float peakOf(const RenderResult& r) {
    float peak = 0.0f;
    for (float v : r.left) peak = std::max(peak, std::fabs(v));
    for (float v : r.right) peak = std::max(peak, std::fabs(v));
    return peak;
}

RenderSounds oneSound() {
    RenderSounds sounds{};
    sounds[0] = testing::shareSine("a", 440.0, 4800);
    return sounds;
}

TEST(OfflineRender, LengthIsBeatsAtTheTempoAndRate) {
    const struct { double beats, rate, bpm; std::size_t frames; } cases[] = {
        {16, 48000, 120, 384000},
        {16, 44100, 120, 352800},
        {1, 48000, 90, 32000},
        {0.5, 44100, 97, 13639},        // 13639.175 rounds down
        {1.2 / 48000, 48000, 120, 1},     // 0.6 of a frame rounds up to one
    };
    for (const auto& c : cases) {
        RenderResult result;
        ASSERT_TRUE(renderOffline(EngineSettings{}, oneSound(), c.beats, c.rate, c.bpm, result)) << c.beats;
        EXPECT_EQ(result.left.size(), c.frames) << c.beats << " beats at " << c.bpm;
        EXPECT_EQ(result.right.size(), c.frames);
        EXPECT_EQ(result.sampleRate, c.rate);
    }
}

TEST(OfflineRender, FailsWithoutASoundOrAUsableLength) {
    RenderResult result;
    EXPECT_FALSE(renderOffline(EngineSettings{}, RenderSounds{}, 16, 48000, 120, result));
    const double refused[] = {0.0, -4.0, 1.0 / 48000 * 0.9, NAN, INFINITY, 1200.0001};
    for (double beats : refused) EXPECT_FALSE(renderOffline(EngineSettings{}, oneSound(), beats, 48000, 120, result)) << beats;
}

TEST(OfflineRender, ASoundWithoutSamplesCountsAsPresent) {
    RenderSounds sounds{};
    sounds[3] = std::make_shared<const SoundData>();
    RenderResult result;
    ASSERT_TRUE(renderOffline(EngineSettings{}, sounds, 2, 48000, 120, result));
    EXPECT_EQ(result.left.size(), 48000u);
    EXPECT_EQ(peakOf(result), 0.0f);
}

TEST(OfflineRender, SameInputGivesTheSameSamplesAndProgressEnds) {
    RenderResult first, second;
    std::vector<double> shares;
    ASSERT_TRUE(renderOffline(EngineSettings{}, oneSound(), 8, 48000, 120, first));
    ASSERT_TRUE(renderOffline(EngineSettings{}, oneSound(), 8, 48000, 120, second,
                              [&](double share) { shares.push_back(share); }));
    EXPECT_EQ(first.left, second.left);
    EXPECT_EQ(first.right, second.right);
    EXPECT_GT(peakOf(first), 0.01f);
    ASSERT_FALSE(shares.empty());
    EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));
    EXPECT_EQ(shares.back(), 1.0);
}

class PluginRender : public ::testing::Test {
protected:
    PluginCore core{48000.0};

    void setSettings(const std::string& text) { core.setStateValue("settings", base64Encode(text).c_str()); }
};

TEST_F(PluginRender, SixteenBeatsWithoutHostTempoAre384000Frames) {
    core.setSourceSound(0, testing::shareSine("a"));
    RenderResult result;
    ASSERT_TRUE(core.renderCurrentMorph(16, result));
    EXPECT_EQ(result.left.size(), 384000u);
    EXPECT_EQ(result.sampleRate, 48000.0);
}

TEST_F(PluginRender, UsesTheLastHostTempoAndRate) {
    core.setSourceSound(1, testing::shareSine("b"));
    core.sampleRateChanged(44100.0);
    core.beginBlock(60.0, true, true, 64);
    RenderResult result;
    ASSERT_TRUE(core.renderCurrentMorph(4, result));
    EXPECT_EQ(result.left.size(), 176400u);
    EXPECT_EQ(result.sampleRate, 44100.0);
}

TEST_F(PluginRender, SixHundredSecondsRenderAndOneBeatMoreFails) {
    core.setSourceSound(0, testing::shareSine("a"));
    RenderResult result;
    EXPECT_FALSE(core.renderCurrentMorph(1201, result));
    ASSERT_TRUE(core.renderCurrentMorph(1200, result));
    EXPECT_EQ(result.left.size(), 28800000u);
}

TEST_F(PluginRender, NoSoundInAnySlotFails) {
    RenderResult result;
    EXPECT_FALSE(core.renderCurrentMorph(16, result));
    EXPECT_FALSE(core.renderSettingsText(16, "param morph 0", RenderSounds{}, result));
}

TEST_F(PluginRender, CurrentParameterValuesOverrideTheSettingsText) {
    core.setSourceSound(0, testing::shareSine("a"));
    core.setSourceSound(1, testing::shareSine("b", 660.0));
    setSettings("param outputLevel 0");
    RenderResult loud, quiet;
    ASSERT_TRUE(core.renderCurrentMorph(4, loud));
    core.setParameterValue(ParamOutputLevel, -24.0f);
    ASSERT_TRUE(core.renderCurrentMorph(4, quiet));
    EXPECT_GT(peakOf(loud), 0.1f);
    EXPECT_LT(peakOf(quiet), peakOf(loud) * 0.1f);
}

TEST_F(PluginRender, SettingsTextRenderUsesItsOwnParameters) {
    core.setParameterValue(ParamOutputLevel, -24.0f);
    RenderSounds sounds{};
    sounds[0] = testing::shareSine("a");
    sounds[2] = testing::shareSine("c", 330.0);
    RenderResult own, quiet;
    ASSERT_TRUE(core.renderSettingsText(4, "param outputLevel 0", sounds, own));
    ASSERT_TRUE(core.renderSettingsText(4, "param outputLevel -24", sounds, quiet));
    EXPECT_GT(peakOf(own), 0.1f);
    EXPECT_LT(peakOf(quiet), peakOf(own) * 0.1f);
}

TEST_F(PluginRender, SlotChangedDuringTheRenderDoesNotChangeIt) {
    core.setSourceSound(0, testing::shareSine("a", 440.0, 48000));
    core.setSourceSound(1, testing::shareSine("b", 660.0, 48000));
    RenderResult untouched, changed;
    ASSERT_TRUE(core.renderCurrentMorph(8, untouched));
    bool swapped = false;
    ASSERT_TRUE(core.renderCurrentMorph(8, changed, [&](double share) {
        if (swapped || share < 0.3) return;
        core.setSourceSound(0, testing::shareSine("z", 1234.0, 100));
        core.clearSourceSound(1);
        core.releaseRetiredSounds();
        swapped = true;
    }));
    EXPECT_TRUE(swapped);
    EXPECT_EQ(untouched.left, changed.left);
    EXPECT_EQ(untouched.right, changed.right);
}

}  // namespace
}  // namespace tolvane

namespace tolvane {
namespace {

// A sound with not-a-number or infinite samples renders as if they were 0, and keeps them.
TEST(OfflineRender, NonFiniteSamplesRenderAsSilence) {
    SoundData broken = testing::makeSine("a", 440.0, 48000);
    SoundData mended = broken;
    for (const std::size_t at : {10u, 2000u, 30000u}) {
        broken.left[at] = NAN;
        broken.right[at + 1] = INFINITY;
        mended.left[at] = 0.0f;
        mended.right[at + 1] = 0.0f;
    }
    EngineSettings settings;
    settings.transitions[0].type = Spectral;
    RenderSounds a{}, b{};
    a[0] = std::make_shared<const SoundData>(broken);
    b[0] = std::make_shared<const SoundData>(mended);
    a[1] = b[1] = testing::shareSine("b", 660.0, 48000);
    RenderResult withBroken, withMended;
    ASSERT_TRUE(renderOffline(settings, a, 8, 48000, 120, withBroken));
    ASSERT_TRUE(renderOffline(settings, b, 8, 48000, 120, withMended));
    EXPECT_EQ(withBroken.left, withMended.left);
    EXPECT_EQ(withBroken.right, withMended.right);
    EXPECT_GT(peakOf(withBroken), 0.2f);
    EXPECT_TRUE(std::isnan(a[0]->left[2000]));
    EXPECT_TRUE(std::isinf(a[0]->right[2001]));
}

// A sound recorded at 22,050 Hz renders at 48 kHz without its mirror images: a 10 kHz tone leaves
// nothing else above -90 dBFS (its image would lie at 12.05 kHz).
TEST(OfflineRender, ASoundAt22050RendersWithoutImages) {
    const SoundRef tone = std::make_shared<const SoundData>(testing::makeSine("a", 10000.0, 22050, true, 22050.0));
    RenderSounds sounds{};
    sounds[0] = sounds[1] = tone;
    RenderResult result;
    ASSERT_TRUE(renderOffline(EngineSettings{}, sounds, 2, 48000, 120, result));
    const double binHz = 48000.0 / testing::SPECTRUM_SIZE;
    const std::size_t low = static_cast<std::size_t>(9800.0 / binHz), high = static_cast<std::size_t>(10200.0 / binHz);
    double outside = -400.0, quietest = 400.0;
    for (std::size_t at = 4096; at + testing::SPECTRUM_SIZE <= result.left.size(); at += testing::SPECTRUM_SIZE) {
        const std::vector<double> db = testing::segmentLevels(result.left, at);
        for (std::size_t k = 1; k < db.size(); ++k)
            if (k < low || k > high) outside = std::max(outside, db[k]);
        quietest = std::min(quietest, testing::bandLevel(db, low, high));
    }
    EXPECT_GT(quietest, -12.0);
    EXPECT_LT(outside, -90.0);
}

}  // namespace
}  // namespace tolvane
