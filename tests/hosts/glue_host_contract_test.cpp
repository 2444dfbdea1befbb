// Hosts that process before setting up, send longer blocks than they announced, announce blocks of
// one frame, set parameters through the VST3 controller, or restore states that name a program:
// the CLAP and VST3 glue answer with silence or the right sound, keep what the host set, restore
// only the project's own states, and print nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "glue_hosts.hpp"

using namespace tolvane::gluetest;

namespace {

constexpr double TONE = 440.0;
const auto allAtOnce = [](std::size_t asked, int) { return asked; };

// The frames [from, to) of a signal.
std::vector<float> part(const std::vector<float>& signal, std::size_t from, std::size_t to) {
    return std::vector<float>(signal.begin() + std::ptrdiff_t(from), signal.begin() + std::ptrdiff_t(to));
}

TEST(Vst3HostContract, ProcessBeforeSetUpIsSilence) {
    auto plugin = loadVst3(TOLVANE_VST3_PATH);
    ASSERT_TRUE(plugin);
    ASSERT_TRUE(plugin->load(writeGlueState(toneState(TONE)), allAtOnce));
    std::vector<float> out[2];
    const std::string printed =
        printedBy([&] { plugin->processAsIs({midiMessage(0, 0x90, 60, 100)}, 512, out); });
    EXPECT_TRUE(printed.empty()) << printed.size() << " bytes printed, beginning: " << printed.substr(0, 300);
    ASSERT_EQ(out[0].size(), 512u);
    EXPECT_EQ(rmsLevel(out[0]) + rmsLevel(out[1]), 0.0);
    // set up afterwards, it plays
    plugin->play({midiMessage(0, 0x90, 60, 100)}, 4096, out);
    EXPECT_GT(toneLevel(part(out[0], 2048, 4096), TONE), 0.05);
}

TEST(Vst3HostContract, ABlockLongerThanAnnouncedPlaysInPieces) {
    auto plugin = loadVst3(TOLVANE_VST3_PATH);
    ASSERT_TRUE(plugin);
    ASSERT_TRUE(plugin->load(writeGlueState(toneState(TONE)), allAtOnce));
    plugin->start(256);
    std::vector<float> out[2];
    takeReceivedMidi();
    // 16 times the announced block, the note well inside it
    plugin->play({midiMessage(3000, 0x90, 60, 100)}, 4096, out);
    const std::vector<MidiMessage> received = takeReceivedMidi();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], midiMessage(3000 % 256, 0x90, 60, 100)) << describe(received[0]);
    EXPECT_EQ(rmsLevel(part(out[0], 0, 3000)), 0.0) << "sound before the note";
    EXPECT_GT(toneLevel(part(out[0], 3500, 4096), TONE), 0.05) << "no tone after the note";
    EXPECT_GT(toneLevel(part(out[1], 3500, 4096), TONE), 0.05);
}

class OneFrameBlocks : public testing::TestWithParam<std::string> {};

TEST_P(OneFrameBlocks, AreTakenWithoutAWord) {
    auto plugin = loadFormat(GetParam());
    ASSERT_TRUE(plugin);
    ASSERT_TRUE(plugin->load(writeGlueState(toneState(TONE)), allAtOnce));
    std::vector<float> out[2], heard;
    const std::string printed = printedBy([&] {
        plugin->start(1);
        plugin->play({midiMessage(0, 0x90, 60, 100)}, 1, out);
        for (int frame = 1; frame < 4096; ++frame) {
            plugin->play({}, 1, out);
            heard.push_back(out[0][0]);
        }
    });
    EXPECT_TRUE(printed.empty()) << printed.size() << " bytes printed, beginning: " << printed.substr(0, 300);
    EXPECT_GT(toneLevel(part(heard, 2048, heard.size()), TONE), 0.05);
}

INSTANTIATE_TEST_SUITE_P(Formats, OneFrameBlocks, testing::Values("clap", "vst3"),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

TEST(Vst3HostContract, AControllerChangeReachesThePluginBeforeAnyBlock) {
    auto plugin = loadVst3(TOLVANE_VST3_PATH);
    ASSERT_TRUE(plugin);
    // Output (-6 dB), then Play Mode ("Once", an integer parameter), as a host's editor automation
    // sets them: a save that comes before the next block has them
    plugin->setFromController(9, -6.0);
    plugin->setFromController(2, 2.0);
    const GlueState saved = readGlueState(plugin->save());
    ASSERT_TRUE(saved.complete);
    EXPECT_EQ(saved.parameters.at("outputLevel"), "-6");
    EXPECT_EQ(saved.parameters.at("playMode"), "2");
    EXPECT_DOUBLE_EQ(plugin->parameter(9), -6.0);
    // and the host's automation of the same value changes nothing more
    plugin->queueParameter(9, -6.0, 0);
    std::vector<float> out[2];
    plugin->play({}, 256, out);
    EXPECT_EQ(readGlueState(plugin->save()).parameters.at("outputLevel"), "-6");
}

class GlueRestore : public testing::TestWithParam<std::string> {};

// "Grain Mist" (program 10) sets Attack to 800 ms; a state that names it holds its own values.
TEST_P(GlueRestore, AppliesOnlyTheProjectsStates) {
    auto plugin = loadFormat(GetParam());
    ASSERT_TRUE(plugin);
    GlueState project = toneState(TONE);
    project.program = "10";
    ASSERT_TRUE(plugin->load(writeGlueState(project), allAtOnce));
    EXPECT_DOUBLE_EQ(plugin->parameter(5), 5.0) << "the program's Attack came with the restore";
    const GlueState saved = readGlueState(plugin->save());
    EXPECT_EQ(saved.parameters.at("attack"), "5");
    EXPECT_EQ(saved.states, project.states);
    EXPECT_EQ(saved.program, "10");  // the host's program list shows it
    // and it plays the project's tone from its first block
    std::vector<float> out[2];
    plugin->play({midiMessage(0, 0x90, 60, 100)}, 4096, out);
    const std::vector<float> first = part(out[0], 1024, 4096);
    EXPECT_GT(toneLevel(first, TONE), 0.9 * std::sqrt(2.0) * rmsLevel(first));
}

TEST_P(GlueRestore, AStateWithoutAProgramLoadsItsStates) {
    auto plugin = loadFormat(GetParam());
    ASSERT_TRUE(plugin);
    GlueState project = toneState(TONE);
    project.program = "-1";
    project.parameters = {{"attack", "12.5"}, {"outputLevel", "-3.5"}};
    bool loaded = false;
    const std::string printed = printedBy([&] { loaded = plugin->load(writeGlueState(project), allAtOnce); });
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(printed.empty()) << printed.size() << " bytes printed, beginning: " << printed.substr(0, 300);
    const GlueState saved = readGlueState(plugin->save());
    EXPECT_EQ(saved.states, project.states);
    EXPECT_EQ(saved.parameters.at("attack"), "12.5");
    EXPECT_EQ(saved.parameters.at("outputLevel"), "-3.5");
}

INSTANTIATE_TEST_SUITE_P(Formats, GlueRestore, testing::Values("clap", "vst3"),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

// A CLAP host loads states on its main thread while its audio thread sends parameter events (the
// thread sanitizer build runs this too).
TEST(ClapThreads, StateLoadsMeetParameterEventsOfTheAudioThread) {
    auto plugin = loadClap(TOLVANE_CLAP_PATH);
    ASSERT_TRUE(plugin);
    plugin->start(256);
    GlueState project = toneState(TONE);
    project.parameters = {{"morph", "0.25"}, {"outputLevel", "-2"}};
    const std::string stream = writeGlueState(project);
    std::atomic<bool> loading{true};
    std::thread audio([&] {
        std::vector<float> out[2];
        for (int block = 0; loading.load(); ++block) {
            plugin->queueParameter(0, 0.5 + 0.001 * (block % 100), 0);
            plugin->queueParameter(9, -1.0, 17);
            plugin->play({}, 256, out);
        }
    });
    for (int load = 0; load < 20; ++load) EXPECT_TRUE(plugin->load(stream, allAtOnce));
    loading.store(false);
    audio.join();
    // the last load's value, or the event of a block that ended after it
    const double output = plugin->parameter(9);
    EXPECT_TRUE(output == -2.0 || output == -1.0) << output;
}

}  // namespace
