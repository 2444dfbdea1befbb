// A fresh instance plays the first factory program ("Voice to Loop") from its first note, as if
// chosen from the host's program list; a project restored right after construction, or after
// blocks without notes, plays its own patch from the first block and nothing of the program.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "plugin/factory_programs.hpp"
#include "plugin/plugin_core.hpp"
#include "plugin/program_load.hpp"
#include "sounds/base64.hpp"
#include "sounds/sound_state.hpp"
#include "test_sounds.hpp"

namespace tolvane {
namespace {

constexpr double RATE = 48000.0;
constexpr uint32_t BLOCK = 512;

// Runs `blocks` blocks of 512 frames; note 60 starts the first one when asked. The left output.
std::vector<float> play(PluginCore& core, int blocks, bool note) {
    std::vector<float> left, silence(BLOCK), outLeft(BLOCK), outRight(BLOCK);
    const uint8_t noteOn[3] = {0x90, 60, 100};
    for (int block = 0; block < blocks; ++block) {
        core.beginBlock(120.0, true, true, BLOCK);
        if (note && block == 0) core.addMidiMessage(0, 3, noteOn, BLOCK);
        core.finishBlock(silence.data(), silence.data(), outLeft.data(), outRight.data(), BLOCK);
        left.insert(left.end(), outLeft.begin(), outLeft.end());
    }
    return left;
}

double rms(const std::vector<float>& signal, std::size_t from, std::size_t to) {
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i) sum += double(signal[i]) * signal[i];
    return std::sqrt(sum / double(to - from));
}

// The amplitude of the sine of `hz` in frames [from, to).
double toneLevel(const std::vector<float>& signal, double hz, std::size_t from, std::size_t to) {
    double re = 0.0, im = 0.0;
    for (std::size_t i = from; i < to; ++i) {
        re += signal[i] * std::cos(2.0 * M_PI * hz * double(i) / RATE);
        im -= signal[i] * std::sin(2.0 * M_PI * hz * double(i) / RATE);
    }
    return 2.0 * std::hypot(re, im) / double(to - from);
}

// A project of two own 440 Hz sounds under one Crossfade, every other slot empty.
void restoreToneProject(PluginCore& core) {
    core.setStateValue("patch", base64Encode(std::string(R"({"patch":{},"presetName":"Mine","edited":true})")).c_str());
    core.setStateValue("settings", base64Encode(std::string("source 0 1 1 1 0\nsource 0 1 1 1 0\ntransition 4 0 0 1")).c_str());
    for (int slot = 0; slot < 8; ++slot) {
        const std::string key = "source" + std::to_string(slot);
        const std::string text =
            slot < 2 ? writeSoundState(testing::makeSine("file-tone-" + std::to_string(slot), 440.0, 48000, false)) : "";
        core.setStateValue(key.c_str(), text.c_str());
    }
    for (uint32_t i = 0; i < PARAM_COUNT; ++i) core.setParameterValue(i, PARAMS[i].defaultValue);
}

TEST(FirstProgram, AFreshInstancePlaysVoiceToLoopFromItsFirstNote) {
    PluginCore core(RATE);
    core.playFirstProgram();
    const Json record = Json::parse(base64DecodeText(core.stateValue("patch")), nullptr, false);
    EXPECT_EQ(record.value("presetName", ""), "Voice to Loop");
    EXPECT_EQ(record.value("edited", true), false);
    const Json& sources = factoryPrograms()[0].patch["sources"];
    for (uint32_t slot = 0; slot < SLOT_COUNT; ++slot) {
        const SoundRef sound = core.sourceSound(slot);
        EXPECT_EQ(sound ? sound->id : "", slot < sources.size() ? sources[slot]["sample"]["id"].get<std::string>() : "");
    }
    // its parameters are the defaults every format's host shows for a fresh instance (LV2 hosts
    // set the control ports to them)
    const auto host = patchHostValues(factoryPrograms()[0].patch);
    for (uint32_t i = 0; i < PARAM_COUNT; ++i) {
        EXPECT_EQ(host[i], PARAMS[i].defaultValue) << PARAMS[i].symbol;
        EXPECT_EQ(core.parameterValue(i), PARAMS[i].defaultValue) << PARAMS[i].symbol;
    }
    const std::vector<float> heard = play(core, 48, true);
    EXPECT_GT(rms(heard, 0, heard.size()), 0.01) << "a fresh instance is silent";

    PluginCore untouched(RATE);  // without the first program: the empty default patch
    const std::vector<float> silence = play(untouched, 8, true);
    EXPECT_EQ(rms(silence, 0, silence.size()), 0.0);
}

TEST(FirstProgram, ARestoredProjectPlaysItsOwnPatchFromTheFirstBlock) {
    for (const int blocksBefore : {0, 3}) {  // restored before activation, or after a few blocks
        SCOPED_TRACE(std::to_string(blocksBefore) + " blocks before the restore");
        PluginCore core(RATE);
        core.playFirstProgram();
        play(core, blocksBefore, false);
        restoreToneProject(core);
        const std::vector<float> heard = play(core, 4, true);
        // the tone alone from the end of the attack on: nothing of "Voice to Loop" in any block
        for (std::size_t block = 0; block < 4; ++block) {
            const std::size_t from = block == 0 ? 256 : block * BLOCK, to = (block + 1) * BLOCK;
            const double level = toneLevel(heard, 440.0, from, to), all = rms(heard, from, to) * std::sqrt(2.0);
            EXPECT_GT(level, 0.1) << "block " << block;
            EXPECT_GT(level, 0.97 * all) << "block " << block << ": more than the tone";
        }
    }
}

}  // namespace
}  // namespace tolvane
