// Every factory preset, with its built-in sounds, renders to audio that is not silent and stays
// within the limiter's ceiling; the data files hold what the presets name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "factory_presets.hpp"
#include "plugin/offline_render.hpp"
#include "sounds/wav_reader.hpp"

namespace tolvane::tools {
namespace {

const std::string FOLDER = std::string(TOLVANE_SOURCE_DIR) + "/presets";

class FactoryPresets : public ::testing::Test {
protected:
    void SetUp() override {
        std::string problem;
        ASSERT_TRUE(loadFactoryPresets(FOLDER, presets, problem)) << problem;
    }
    std::vector<FactoryPreset> presets;
};

TEST_F(FactoryPresets, SixteenInFiveCategoriesStartingWithVoiceToLoop) {
    ASSERT_EQ(presets.size(), 16u);
    EXPECT_EQ(presets.front().name, "Voice to Loop");
    EXPECT_EQ(presets.back().name, "Hand Morph");
    std::set<std::string> names, categories;
    for (const FactoryPreset& p : presets) names.insert(p.name), categories.insert(p.category);
    EXPECT_EQ(names.size(), 16u);
    EXPECT_EQ(categories, (std::set<std::string>{"voice", "spectral", "rhythmic", "textures", "fx"}));
    EXPECT_EQ(findFactoryPreset(presets, "voice to loop"), &presets.front());
    EXPECT_EQ(findFactoryPreset(presets, "Nothing"), nullptr);
}

TEST_F(FactoryPresets, BuiltInSoundsHaveTheirFormAndLength) {
    const struct { const char* file; std::size_t frames; } sounds[] = {
        {"feel-the-sunrise.wav", 41260}, {"we-are-the-dreamers.wav", 33785}};
    for (const auto& s : sounds) {
        SoundData sound;
        std::string problem;
        ASSERT_TRUE(readWavFile(FOLDER + "/sounds/" + s.file, sound, &problem)) << s.file << ": " << problem;
        EXPECT_EQ(sound.frames(), s.frames) << s.file;
        EXPECT_FALSE(sound.stereo());
        EXPECT_EQ(sound.sampleRate, 22050.0);
    }
}

// Looped from end to start, a built-in sound neither clicks nor gaps: it starts and ends at
// zero and has at most 30 ms below -60 dBFS at either end. Its words fade into and out of the
// silences between them too (a word starting at full level after zeros is a click).
TEST_F(FactoryPresets, BuiltInSoundsStartAndEndAtZeroWithLittleSilence) {
    const double silence = std::pow(10.0, -60.0 / 20.0);
    for (const char* file : {"feel-the-sunrise.wav", "we-are-the-dreamers.wav"}) {
        SoundData sound;
        ASSERT_TRUE(readWavFile(FOLDER + "/sounds/" + file, sound)) << file;
        const std::vector<float>& x = sound.left;
        ASSERT_GT(x.size(), 1000u) << file;
        EXPECT_LE(std::fabs(x.front()), 0.003f) << file;
        EXPECT_LE(std::fabs(x.back()), 0.003f) << file;
        const auto loud = [&](float v) { return std::fabs(v) >= silence; };
        const auto first = static_cast<double>(std::find_if(x.begin(), x.end(), loud) - x.begin());
        const auto last = static_cast<double>(std::find_if(x.rbegin(), x.rend(), loud) - x.rbegin());
        EXPECT_LE(first / sound.sampleRate, 0.030) << file << ": silence at the start";
        EXPECT_LE(last / sound.sampleRate, 0.030) << file << ": silence at the end";
        const std::size_t shortest = static_cast<std::size_t>(sound.sampleRate / 1000.0);  // 1 ms of zeros
        int silences = 0;
        for (std::size_t n = 0, run = 0; n < x.size(); ++n) {
            if (x[n] == 0.0f) { ++run; continue; }
            if (run >= shortest && run < n) {
                ++silences;
                EXPECT_LE(std::fabs(x[n - run - 1]), 0.003f) << file << ": into the silence at frame " << n - run;
                EXPECT_LE(std::fabs(x[n]), 0.003f) << file << ": out of the silence at frame " << n;
            }
            run = 0;
        }
        EXPECT_GT(silences, 0) << file << ": the words' silences";
    }
}

TEST_F(FactoryPresets, EveryPresetRendersAudibleAndWithinTheCeiling) {
    std::map<std::string, SoundRef> loaded;
    for (const FactoryPreset& preset : presets) {
        Json patch = preset.patch;
        normalisePatch(patch);
        RenderSounds sounds{};
        for (std::size_t i = 0; i < patch["sources"].size(); ++i) {
            const std::string file = builtInSoundFile(FOLDER, patch["sources"][i]["sample"]);
            ASSERT_FALSE(file.empty()) << preset.name;
            SoundRef& sound = loaded[file];
            if (!sound) {
                SoundData data;
                ASSERT_TRUE(readWavFile(file, data)) << file;
                sound = std::make_shared<const SoundData>(std::move(data));
            }
            sounds[i] = sound;
        }
        const double beats = patchTotalBeats(preset.patch, 120.0);
        RenderResult result;
        ASSERT_TRUE(renderOffline(parseEngineSettings(patchSettingsText(preset.patch)), sounds, beats, 48000.0,
                                  120.0, result)) << preset.name;
        float peak = 0.0f;
        double energy = 0.0;
        for (std::size_t n = 0; n < result.left.size(); ++n) {
            peak = std::max({peak, std::fabs(result.left[n]), std::fabs(result.right[n])});
            energy += static_cast<double>(result.left[n]) * result.left[n];
        }
        const double rms = std::sqrt(energy / static_cast<double>(result.left.size()));
        EXPECT_GT(rms, 0.005) << preset.name;
        EXPECT_LE(peak, 0.98f) << preset.name;
        EXPECT_FALSE(std::isnan(peak)) << preset.name;
    }
}

}  // namespace
}  // namespace tolvane::tools
