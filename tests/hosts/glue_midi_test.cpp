// What a performer plays reaches the plug-in core through the framework glue of the CLAP, VST3
// and LV2 builds: every message the instrument hears, on all sixteen channels, byte for byte at
// its frame; and the VST3 parameter ids a host keys automation by stay where they were.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "glue_hosts.hpp"
#include "travesty/edit_controller.h"

using namespace tolvane::gluetest;

namespace {

// Controllers the VST3 build maps per channel, and where their ids lie: controllers 120 and 123 of
// channel n on 2n and 2n + 1, the ten parameters on 32 to 41 (as in every earlier build), the
// program on 42, the other controllers of channel n on 43 + 9n onwards in this order.
constexpr int CHANNELS = 16;
constexpr uint32_t FIRST_PARAMETER_ID = 32, PROGRAM_ID = 42, LATER_CONTROLLERS_ID = 43;
constexpr int LATER_CONTROLLERS[] = {1, 6, 38, 64, 74, 100, 101, 128, 129};
const char* const TITLES[10] = {"Morph", "Timing", "Play Mode", "Length Unit", "Keys transpose",
                                "Attack", "Release", "Mix", "Width", "Output"};

long expectedControllerId(int channel, int controller) {
    if (controller == 120 || controller == 123) return 2 * channel + (controller == 123 ? 1 : 0);
    for (int i = 0; i < 9; ++i)
        if (LATER_CONTROLLERS[i] == controller) return LATER_CONTROLLERS_ID + 9 * channel + i;
    return -1;
}

TEST(Vst3ParameterIds, StayWhereHostsKeyedThem) {
    auto plugin = loadVst3(TOLVANE_VST3_PATH);
    ASSERT_TRUE(plugin);
    const std::vector<Vst3ParameterInfo> list = plugin->parameterList();
    // far below the 512 automatable parameters a host like Ardour takes
    EXPECT_EQ(list.size(), 43u + 9u * CHANNELS);
    for (std::size_t index = 0; index < list.size(); ++index) EXPECT_EQ(list[index].id, index) << "index " << index;
    for (uint32_t i = 0; i < 10; ++i) {
        EXPECT_EQ(plugin->parameterId(i), FIRST_PARAMETER_ID + i) << TITLES[i];
        ASSERT_LT(FIRST_PARAMETER_ID + i, list.size());
        EXPECT_EQ(list[FIRST_PARAMETER_ID + i].title, TITLES[i]);
    }
    ASSERT_LT(PROGRAM_ID, list.size());
    EXPECT_NE(list[PROGRAM_ID].flags & V3_PARAM_PROGRAM_CHANGE, 0) << list[PROGRAM_ID].title;
    for (int channel = 0; channel < CHANNELS; ++channel) {
        for (int controller : {120, 123, 1, 6, 38, 64, 74, 100, 101, 128, 129}) {
            SCOPED_TRACE("channel " + std::to_string(channel + 1) + ", controller " + std::to_string(controller));
            const long id = plugin->midiMapping(0, int16_t(channel), int16_t(controller));
            EXPECT_EQ(id, expectedControllerId(channel, controller));
            if (id < 0 || std::size_t(id) >= list.size()) continue;
            EXPECT_EQ(list[std::size_t(id)].title,
                      "MIDI Ch. " + std::to_string(channel + 1) + " CC " + std::to_string(controller));
            EXPECT_NE(list[std::size_t(id)].flags & V3_PARAM_IS_HIDDEN, 0);
            // at rest: the bend at its centre, no RPN selected, the others at 0
            const double rest = controller == 129 ? 8192.0 / 16383.0 : controller == 100 || controller == 101 ? 1.0 : 0.0;
            EXPECT_DOUBLE_EQ(list[std::size_t(id)].defaultNormalized, rest);
        }
    }
}

// A performance on every channel, each message at a frame of its own: a note, the controllers the
// instrument hears (wheel, data entry, sustain, slide, the RPN selectors, all sound and notes off),
// pitch bend across its whole range, channel and polyphonic pressure, the note's release. No
// controller that holds a state stands at rest (a VST3 host's value at rest makes no MIDI).
std::vector<MidiMessage> performance() {
    std::vector<MidiMessage> messages;
    const int bends[] = {0, 8191, 16383, 1, 12000, 4096};
    for (int c = 0; c < CHANNELS; ++c) {
        uint32_t frame = uint32_t(c) * 31;
        const auto add = [&](uint8_t status, uint8_t first, uint8_t second) {
            messages.push_back(midiMessage(frame, uint8_t(status | c), first, second));
            frame += 2;
        };
        const auto value = [c](int k) { return uint8_t(1 + (c * 37 + k * 29) % 127); };
        add(0x90, uint8_t(48 + c), uint8_t(1 + value(0) % 127));
        int k = 1;
        for (uint8_t cc : {1, 6, 38, 64, 74, 100, 101, 120, 123}) add(0xB0, cc, value(k++));
        const int bend = bends[c % 6];
        add(0xE0, uint8_t(bend & 0x7F), uint8_t(bend >> 7));
        add(0xD0, value(k++), 0);
        add(0xA0, uint8_t(48 + c), value(k++));
        add(0x80, uint8_t(48 + c), 0);
    }
    messages.push_back(midiMessage(30 * 16 + 20, 0xB0, 64, 127));  // a pedal at the block's last frames
    return messages;
}

class GlueMidi : public testing::TestWithParam<std::string> {};

TEST_P(GlueMidi, EveryMessageReachesThePluginCoreAtItsFrame) {
    auto plugin = loadFormat(GetParam());
    ASSERT_TRUE(plugin);
    std::vector<float> out[2];
    plugin->play({}, 64, out);
    takeReceivedMidi();
    const std::vector<MidiMessage> sent = performance();
    const std::string printed = printedBy([&] { plugin->play(sent, 512, out); });
    EXPECT_TRUE(printed.empty()) << printed.size() << " bytes printed, beginning: " << printed.substr(0, 300);
    const std::vector<MidiMessage> received = takeReceivedMidi();
    ASSERT_EQ(received.size(), sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i)
        EXPECT_EQ(received[i], sent[i]) << "message " << i << ": received " << describe(received[i]) << ", sent "
                                        << describe(sent[i]);
}

// Ardour sends every hidden parameter at the value the plug-in reports when it loads a session:
// at rest they change nothing (no bend down, no pressure of 0, no RPN to write into), and the
// tone plays as without them.
TEST(Vst3Controllers, AtRestTheyChangeNothing) {
    auto plugin = loadVst3(TOLVANE_VST3_PATH);
    ASSERT_TRUE(plugin);
    ASSERT_TRUE(plugin->load(writeGlueState(toneState(440.0)), [](std::size_t asked, int) { return asked; }));
    std::vector<float> out[2];
    plugin->play({}, 256, out);
    takeReceivedMidi();
    plugin->queueHiddenParametersAsReported();
    plugin->play({}, 256, out);
    for (const MidiMessage& message : takeReceivedMidi()) {
        const uint8_t kind = message.data[0] & 0xF0, cc = message.data[1];
        EXPECT_TRUE(kind == 0xB0 && (cc == 6 || cc == 38 || cc == 100 || cc == 101 || cc == 120 || cc == 123))
            << "a controller at rest made " << describe(message);
        if (kind == 0xB0 && (cc == 100 || cc == 101)) {
            EXPECT_EQ(message.data[2], 127) << "an RPN is selected";
        }
    }
    const auto toneAfter = [](Vst3GluePlugin& instance) {
        std::vector<float> heard[2];
        instance.play({midiMessage(0, 0x90, 60, 100)}, 4096, heard);
        return toneLevel(std::vector<float>(heard[0].begin() + 2048, heard[0].end()), 440.0);
    };
    auto untouched = loadVst3(TOLVANE_VST3_PATH);
    ASSERT_TRUE(untouched->load(writeGlueState(toneState(440.0)), [](std::size_t asked, int) { return asked; }));
    EXPECT_NEAR(toneAfter(*plugin), toneAfter(*untouched), 0.01 * toneAfter(*untouched));
}

// The same value again of a controller that holds a state (wheel, sustain, slide, pressure,
// bend) makes no MIDI; event controllers (data entry, all notes off) make it every time.
TEST(Vst3Controllers, AStateAgainIsNoEventButAnEventIs) {
    auto plugin = loadVst3(TOLVANE_VST3_PATH);
    ASSERT_TRUE(plugin);
    std::vector<float> out[2];
    plugin->play({}, 64, out);
    takeReceivedMidi();
    const std::vector<MidiMessage> twice = {
        midiMessage(0, 0xB0, 64, 127), midiMessage(1, 0xB0, 123, 0), midiMessage(2, 0xE0, 0, 32), midiMessage(3, 0xB0, 6, 12)};
    plugin->play(twice, 64, out);
    plugin->play(twice, 64, out);
    const std::vector<MidiMessage> received = takeReceivedMidi();
    const std::vector<MidiMessage> expected = {twice[0], twice[1], twice[2], twice[3], twice[1], twice[3]};
    ASSERT_EQ(received.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(received[i], expected[i]) << describe(received[i]);
}

INSTANTIATE_TEST_SUITE_P(Formats, GlueMidi, testing::Values("clap", "vst3", "lv2"),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
