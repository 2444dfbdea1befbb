// A fresh instance of each build, never restored and without an editor, plays "Voice to Loop"
// from its first note; one restored right after it was made, or after a few silent blocks, plays
// the project's patch from its first block.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "glue_hosts.hpp"
#include "sounds/base64.hpp"

using namespace tolvane;
using namespace tolvane::gluetest;

namespace {

// Plays note 60 from the first frame for `blocks` blocks of 1024 frames; the left output.
std::vector<float> playNote(GluePlugin& plugin, int blocks) {
    std::vector<float> heard, out[2];
    for (int block = 0; block < blocks; ++block) {
        plugin.play(block == 0 ? std::vector<MidiMessage>{midiMessage(0, 0x90, 60, 100)} : std::vector<MidiMessage>{},
                    1024, out);
        heard.insert(heard.end(), out[0].begin(), out[0].end());
    }
    return heard;
}

class FirstSound : public testing::TestWithParam<std::string> {};

TEST_P(FirstSound, AFreshInstancePlaysVoiceToLoop) {
    auto plugin = loadFormat(GetParam());
    ASSERT_TRUE(plugin);
    const std::vector<float> heard = playNote(*plugin, 47);  // about one second
    EXPECT_GT(rmsLevel(heard), 0.01) << "silent";
    const GlueState saved = readGlueState(plugin->save());
    const std::string patch = base64DecodeText(saved.states.count("patch") ? saved.states.at("patch") : "");
    EXPECT_NE(patch.find("\"presetName\":\"Voice to Loop\""), std::string::npos) << patch.substr(0, 200);
}

TEST_P(FirstSound, ARestoredInstancePlaysTheProjectFromItsFirstBlock) {
    for (const int silentBlocks : {0, 3}) {
        SCOPED_TRACE(std::to_string(silentBlocks) + " blocks before the restore");
        auto plugin = loadFormat(GetParam());
        ASSERT_TRUE(plugin);
        std::vector<float> out[2];
        for (int block = 0; block < silentBlocks; ++block) plugin->play({}, 1024, out);
        ASSERT_TRUE(plugin->load(writeGlueState(toneState(440.0)), [](std::size_t asked, int) { return asked; }));
        const std::vector<float> heard = playNote(*plugin, 2);
        for (int block = 0; block < 2; ++block) {
            // from the end of the attack: the project's tone and nothing else
            const std::vector<float> part(heard.begin() + (block == 0 ? 512 : 1024 * block), heard.begin() + 1024 * (block + 1));
            const double level = toneLevel(part, 440.0);
            EXPECT_GT(level, 0.1) << "block " << block;
            EXPECT_GT(level, 0.97 * std::sqrt(2.0) * rmsLevel(part)) << "block " << block << " holds more than the tone";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, FirstSound, testing::Values("clap", "vst3", "lv2"),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
