// The LV2 build in a host of the tests: factory presets loaded while it plays print nothing and
// send the editor no state texts (only which state changed); a preset sets what it holds and
// leaves the user's own sounds in the slots it does not use; the bundle's data files are written
// without a broken assertion.
#include <dlfcn.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "glue_hosts.hpp"
#include "sounds/sound_state.hpp"

using namespace tolvane;
using namespace tolvane::gluetest;

namespace {

// The state text of a short sine, an own sound of the user's.
std::string ownSound(int slot) {
    SoundData sound;
    sound.id = "file-own-" + std::to_string(slot);
    sound.name = "Own " + std::to_string(slot);
    sound.sampleRate = 48000.0;
    for (int i = 0; i < 4800; ++i) sound.left.push_back(float(0.5 * std::sin(0.05 * (slot + 1) * i)));
    if (slot % 2 == 1) sound.right = sound.left;
    return writeSoundState(sound);
}

TEST(Lv2Glue, PlaysThroughPresetLoadsWithoutAWordAndSendsNoStateTexts) {
    const std::vector<Lv2Preset> presets = readLv2Presets(TOLVANE_LV2_BUNDLE);
    ASSERT_EQ(presets.size(), 16u);
    auto plugin = loadLv2(TOLVANE_LV2_BUNDLE);
    ASSERT_TRUE(plugin);
    std::vector<float> out[2], heard;
    std::vector<std::pair<std::string, uint32_t>> sent;
    const std::string printed = printedBy([&] {
        for (const std::size_t preset : {1, 5, 11}) {
            plugin->restore(presets[preset].states, presets[preset].controls);
            for (int block = 0; block < 60; ++block) {
                plugin->play(block == 0 ? std::vector<MidiMessage>{midiMessage(0, 0x90, 60, 100)} : std::vector<MidiMessage>{},
                             64, out);
                for (const auto& message : plugin->sentToEditor()) sent.push_back(message);
                heard.insert(heard.end(), out[0].begin(), out[0].end());
            }
        }
    });
    EXPECT_TRUE(printed.empty()) << printed.size() << " bytes printed, beginning: " << printed.substr(0, 300);
    // each load tells the editor that "patch" and "settings" changed, in a few bytes each
    EXPECT_EQ(std::count(sent.begin(), sent.end(), std::make_pair(std::string("patch"), 8u)), 3);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), std::make_pair(std::string("settings"), 11u)), 3);
    for (const auto& [key, size] : sent) EXPECT_LE(size, key.size() + 3) << key;
    EXPECT_GT(rmsLevel(heard), 1e-3) << "the presets did not play";
}

TEST(Lv2Glue, AFactoryPresetLeavesOwnSoundsInTheSlotsItDoesNotUse) {
    const std::vector<Lv2Preset> presets = readLv2Presets(TOLVANE_LV2_BUNDLE);
    ASSERT_EQ(presets.size(), 16u);
    for (const Lv2Preset& preset : presets)
        for (const auto& [key, text] : preset.states) EXPECT_FALSE(text.empty()) << "a preset empties " << key;

    auto plugin = loadLv2(TOLVANE_LV2_BUNDLE);
    ASSERT_TRUE(plugin);
    std::map<std::string, std::string> own;
    for (int slot = 0; slot < 8; ++slot)
        own["source" + std::to_string(slot)] = ownSound(slot);
    plugin->restore(own, {});
    // "Two Voices" plays two sources
    const Lv2Preset& twoVoices = presets[1];
    plugin->restore(twoVoices.states, twoVoices.controls);
    const std::map<std::string, std::string> saved = plugin->savedStates();
    for (int slot = 0; slot < 8; ++slot) {
        const std::string key = "source" + std::to_string(slot);
        ASSERT_TRUE(saved.count(key)) << key;
        if (slot < 2) EXPECT_EQ(saved.at(key), twoVoices.states.at(key)) << key;
        else EXPECT_EQ(saved.at(key), own.at(key)) << key << " lost the user's sound";
    }
    EXPECT_EQ(saved.at("settings"), twoVoices.states.at("settings"));
}

// The build writes the bundle's data files through the plug-in's own generator; written again
// here, its presets hold every factory preset and it reports no broken assertion (the presets'
// state keys once asked for the hints of a state numbered like the preset).
TEST(Lv2Glue, WritesItsDataFilesWithoutABrokenAssertion) {
    void* library = dlopen((std::string(TOLVANE_LV2_BUNDLE) + "/Tolvane_dsp.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    const auto generate = reinterpret_cast<void (*)(const char*)>(dlsym(library, "lv2_generate_ttl"));
    ASSERT_NE(generate, nullptr);
    namespace fs = std::filesystem;
    const fs::path was = fs::current_path();
    const fs::path folder = fs::temp_directory_path() / ("tolvane-lv2-data-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    fs::current_path(folder);
    const std::string printed = printedBy([&] { generate("Tolvane_dsp"); });
    fs::current_path(was);
    const std::vector<Lv2Preset> presets = readLv2Presets(folder.string());
    fs::remove_all(folder);
    dlclose(library);
    EXPECT_EQ(printed.find("assertion failure"), std::string::npos) << printed;
    EXPECT_EQ(presets.size(), 16u);
}

}  // namespace
