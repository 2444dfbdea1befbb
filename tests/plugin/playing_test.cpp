// Playing through the plug-in's block loop: chords by the settings text's voices line, and the
// performer's MIDI messages as a host sends them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "plugin/plugin_core.hpp"
#include "sounds/base64.hpp"
#include "test_sounds.hpp"
#include "tests/support/tone_level.hpp"

namespace tolvane {
namespace {

using testing::decibels;
using testing::toneLevel;

constexpr uint32_t BLOCK = 64;

double keyHz(int key) { return 440.0 * std::pow(2.0, (key - 60) / 12.0); }

struct Player {
    // Two sources of a seamless 440 Hz sine and one flat Crossfade transition; `extra` lines
    // follow the parameter lines as the page writes them.
    explicit Player(const std::string& extra) : core(48000.0) {
        core.setSourceSound(0, testing::shareSine("a", 440.0, 48000));
        core.setSourceSound(1, testing::shareSine("b", 440.0, 48000));
        core.setParameterValue(ParamOutputLevel, -12.0f);
        core.setParameterValue(ParamRelease, 20.0f);
        const std::string text = "param lengthUnit 1\n" + extra + "source 0 1 1 1 0\nsource 0 1 1 1 0\ntransition 1 0 0 0";
        const std::string state = base64Encode(text);
        core.setStateValue("settings", state.c_str());
    }

    // Plays `frames` frames in blocks of 64, the messages in the first block at their frames.
    std::vector<float> play(int frames, const std::vector<std::vector<uint8_t>>& messages = {}) {
        std::vector<float> out;
        std::vector<float> inLeft(BLOCK), inRight(BLOCK), left(BLOCK), right(BLOCK);
        for (int done = 0; done < frames; done += BLOCK) {
            core.beginBlock(120.0, true, true, BLOCK);
            if (done == 0) {
                for (const auto& m : messages) core.addMidiMessage(0, static_cast<uint32_t>(m.size()), m.data(), BLOCK);
            }
            core.finishBlock(inLeft.data(), inRight.data(), left.data(), right.data(), BLOCK);
            out.insert(out.end(), left.begin(), left.end());
        }
        return out;
    }

    PluginCore core;
};

TEST(Playing, TheVoicesLineMakesAChordOfEveryKey) {
    Player player("voices 8\n");
    const std::vector<float> out = player.play(14400, {{0x90, 60, 100}, {0x90, 64, 100}, {0x90, 67, 100}});
    const double c = toneLevel(out, 4800, 14400, keyHz(60)), e = toneLevel(out, 4800, 14400, keyHz(64)),
                 g = toneLevel(out, 4800, 14400, keyHz(67));
    EXPECT_GT(std::min({c, e, g}), 0.03);
    EXPECT_LT(decibels(std::max({c, e, g}) / std::min({c, e, g})), 6.0);
}

TEST(Playing, ATextWithoutTheVoicesLinePlaysOneLegatoVoice) {
    Player player("");
    const std::vector<float> out = player.play(14400, {{0x90, 60, 100}, {0x90, 64, 100}, {0x90, 67, 100}});
    const double g = toneLevel(out, 4800, 14400, keyHz(67));
    EXPECT_GT(g, 0.03);
    EXPECT_LT(toneLevel(out, 4800, 14400, keyHz(60)), 0.01 * g);
    EXPECT_LT(toneLevel(out, 4800, 14400, keyHz(64)), 0.01 * g);
}

TEST(Playing, EditorNotesAndHostNotesShareTheVoices) {
    Player player("voices 4\n");
    ASSERT_TRUE(player.core.pushEditorNote(60, 0.8f));
    const std::vector<float> out = player.play(14400, {{0x90, 67, 100}});
    EXPECT_GT(toneLevel(out, 4800, 14400, keyHz(60)), 0.03);
    EXPECT_GT(toneLevel(out, 4800, 14400, keyHz(67)), 0.03);
}

TEST(Playing, TheHostsPedalBendAndPressureAreHeard) {
    Player player("voices 8\nbendRange 12\n");
    player.play(4800, {{0x90, 60, 100}, {0xB0, 64, 127}, {0x80, 60, 0}});
    std::vector<float> out = player.play(9600);
    EXPECT_GT(toneLevel(out, 4800, 9600, keyHz(60)), 0.03) << "the pedal holds the note";
    out = player.play(9600, {{0xE0, 0x7F, 0x7F}});  // full bend up: an octave
    EXPECT_GT(toneLevel(out, 4800, 9600, keyHz(72)), 0.03);
    const double full = toneLevel(out, 4800, 9600, keyHz(72));
    out = player.play(9600, {{0xD0, 0}});  // no pressure: -12 dB
    EXPECT_NEAR(decibels(toneLevel(out, 4800, 9600, keyHz(72)) / full), -12.0, 0.5);
    player.play(9600, {{0xB0, 64, 0}});
    out = player.play(4800);
    EXPECT_LT(toneLevel(out, 0, 4800, keyHz(72)), 1e-4) << "the pedal lifted ends the note";
}

}  // namespace
}  // namespace tolvane
