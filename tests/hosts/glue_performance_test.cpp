// What a performer plays is heard through the framework glue as a host sends it (VST3: notes as
// events, controllers, bend and pressure through the controller parameters; CLAP and LV2: MIDI):
// chords, the sustain pedal, pitch bend, pressure and MPE member channels, measured on the tones.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "glue_hosts.hpp"
#include "sounds/base64.hpp"
#include "tests/support/tone_level.hpp"

using namespace tolvane;
using namespace tolvane::gluetest;

namespace {

constexpr uint32_t BLOCK = 1024;

double keyHz(int key) { return 440.0 * std::pow(2.0, (key - 60) / 12.0); }

// The tone project (a 440 Hz sine from both sources) with playing lines before its sources.
std::unique_ptr<GluePlugin> tonePlugin(const std::string& format, const std::string& playing) {
    auto plugin = loadFormat(format);
    if (!plugin) return plugin;
    GlueState state = toneState(440.0);
    state.states["settings"] = base64Encode(playing + "source 0 1 1 1 0\nsource 0 1 1 1 0\ntransition 4 0 0 0");
    if (!plugin->load(writeGlueState(state), [](std::size_t asked, int) { return asked; })) return nullptr;
    plugin->queueParameter(6, 20.0, 0);  // Release 20 ms, as a host's automation
    return plugin;
}

// Plays `blocks` blocks, the messages in the first one; the left output.
std::vector<float> play(GluePlugin& plugin, int blocks, const std::vector<MidiMessage>& messages = {}) {
    std::vector<float> heard, out[2];
    for (int block = 0; block < blocks; ++block) {
        plugin.play(block == 0 ? messages : std::vector<MidiMessage>{}, BLOCK, out);
        heard.insert(heard.end(), out[0].begin(), out[0].end());
    }
    return heard;
}

double level(const std::vector<float>& heard, double hz) {
    return tolvane::testing::toneLevel(heard, heard.size() / 4, heard.size(), hz);
}

class GluePerformance : public ::testing::TestWithParam<std::string> {};

TEST_P(GluePerformance, AChordSoundsEveryKey) {
    auto plugin = tonePlugin(GetParam(), "voices 8\n");
    ASSERT_TRUE(plugin);
    const std::vector<float> heard =
        play(*plugin, 8, {midiMessage(0, 0x90, 60, 100), midiMessage(10, 0x90, 64, 100), midiMessage(20, 0x90, 67, 100)});
    const double c = level(heard, keyHz(60)), e = level(heard, keyHz(64)), g = level(heard, keyHz(67));
    EXPECT_GT(std::min({c, e, g}), 0.05);
    EXPECT_LT(tolvane::testing::decibels(std::max({c, e, g}) / std::min({c, e, g})), 6.0);
}

TEST_P(GluePerformance, BendPedalAndPressureAreHeard) {
    auto plugin = tonePlugin(GetParam(), "voices 8\nbendRange 12\n");
    ASSERT_TRUE(plugin);
    play(*plugin, 4, {midiMessage(0, 0x90, 60, 100)});
    // Full bend up: an octave.
    std::vector<float> heard = play(*plugin, 8, {midiMessage(0, 0xE0, 0x7F, 0x7F)});
    const double bent = level(heard, keyHz(72));
    EXPECT_GT(bent, 0.1);
    EXPECT_LT(level(heard, keyHz(60)), 0.01 * bent);
    // Pressure, then none: 12 dB down.
    heard = play(*plugin, 8, {midiMessage(0, 0xD0, 90), midiMessage(512, 0xD0, 0)});
    EXPECT_NEAR(tolvane::testing::decibels(level(heard, keyHz(72)) / bent), -12.0, 1.0);
    // The pedal holds the note past its release; lifting it ends it.
    heard = play(*plugin, 8, {midiMessage(0, 0xB0, 64, 127), midiMessage(5, 0x80, 60, 0)});
    EXPECT_GT(level(heard, keyHz(72)), 0.02);
    play(*plugin, 4, {midiMessage(0, 0xB0, 64, 0)});
    heard = play(*plugin, 4);
    EXPECT_LT(rmsLevel(heard), 1e-4);
}

TEST_P(GluePerformance, AnMpeMemberChannelBendsOnlyItsNote) {
    auto plugin = tonePlugin(GetParam(), "voices 8\nmpe 1\n");
    ASSERT_TRUE(plugin);
    play(*plugin, 4, {midiMessage(0, 0x91, 60, 100), midiMessage(0, 0x92, 67, 100)});
    // Twelve of the member channels' 48 semitones on channel 2: 60 an octave up, 67 stays.
    const int bend = 8192 + 8191 / 4;
    const std::vector<float> heard = play(*plugin, 8, {midiMessage(0, 0xE1, uint8_t(bend & 0x7F), uint8_t(bend >> 7))});
    EXPECT_GT(level(heard, keyHz(72)), 0.05);
    EXPECT_LT(level(heard, keyHz(60)), 0.01);
    EXPECT_GT(level(heard, keyHz(67)), 0.05);
}

INSTANTIATE_TEST_SUITE_P(Formats, GluePerformance, ::testing::Values("clap", "vst3", "lv2"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
