// The audio thread meets the host and editor threads: states, parameters, slot changes,
// editor notes, the monitor and the recorder all change while blocks run. The audio thread
// must neither allocate nor free. Built with ThreadSanitizer, the same test looks for races.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "allocation_counter.hpp"
#include "plugin/plugin_core.hpp"
#include "sounds/base64.hpp"
#include "sounds/sound_state.hpp"
#include "test_sounds.hpp"

namespace tolvane {
namespace {

// Under ThreadSanitizer every block costs tens of times more: fewer blocks, still thousands of
// meetings with the host and editor threads.
#if defined(__SANITIZE_THREAD__)
constexpr int BLOCKS = 600;
#else
constexpr int BLOCKS = 3000;
#endif

std::string settingsFor(int type, double seconds, int voices) {
    return base64Encode("param lengthUnit 1\nvoices " + std::to_string(voices) + "\nmpe " + std::to_string(voices % 2) +
                        "\nsource 0 1 1 1 0\nsource 0.1 0.9 1 0.8 3\nsource 0 1 0 1 -2\n"
                        "transition " + std::to_string(seconds) + " " + std::to_string(type) +
                        " 0 0.3 1\ntransition 0.2 " + std::to_string((type + 1) % 5) + " 1 0");
}

TEST(BlockLoopStress, ThreadsMeetWithoutAllocatingOnTheAudioThread) {
    PluginCore core(48000.0);
    core.setSourceSound(0, testing::shareSine("a", 440.0, 24000));
    core.setSourceSound(1, testing::shareSine("b", 660.0, 30000));
    core.setSourceSound(2, testing::shareSine("c", 330.0, 20000));

    std::vector<std::string> settings;
    for (int type = 0; type < 5; ++type) {
        for (const int voices : {1, 16, 5}) settings.push_back(settingsFor(type, 0.25 + 0.1 * type, voices));
    }
    const std::string soundTexts[] = {writeSoundState(testing::makeSine("s1", 220.0, 9000)),
                                      writeSoundState(testing::makeSine("s2", 550.0, 7000, false))};

    std::atomic<bool> stop{false};
    // The host and editor threads change things at most twice per block each, whatever the
    // machine's speed: a slowed audio thread (a sanitizer, a loaded machine) is not flooded.
    std::atomic<int> played{0};
    const auto pace = [&](int i) {
        while (!stop && played.load() < i / 2) std::this_thread::sleep_for(std::chrono::microseconds(100));
    };

    std::thread audio([&] {
        std::vector<float> inL(512, 0.1f), inR(512, -0.1f), outL(512), outR(512);
        for (int block = 0; block < BLOCKS; ++block) {
            testing::countAllocationsOnThisThread(true);
            core.beginBlock(100.0 + block % 50, true, true, 512);
            const uint8_t on[3] = {0x90, uint8_t(48 + block % 24), 100};
            const uint8_t off[3] = {0x80, uint8_t(48 + (block + 23) % 24), 0};
            // Chords on several channels, the pedal, bends, pressure and slides as a player sends them.
            const uint8_t channel = static_cast<uint8_t>(block % 4);
            const uint8_t chord[3] = {uint8_t(0x90 | channel), uint8_t(60 + block % 12), 90};
            const uint8_t pedal[3] = {0xB0, 64, uint8_t(block % 40 < 20 ? 127 : 0)};
            const uint8_t bend[3] = {uint8_t(0xE0 | channel), uint8_t(block % 128), uint8_t(block % 97)};
            const uint8_t pressure[2] = {uint8_t(0xD0 | channel), uint8_t(block % 128)};
            const uint8_t slide[3] = {uint8_t(0xB0 | channel), 74, uint8_t(block % 128)};
            const uint8_t wheel[3] = {0xB0, 1, uint8_t((block * 3) % 128)};
            if (block % 7 == 0) core.addMidiMessage(17, 3, on, 512);
            if (block % 11 == 0) core.addMidiMessage(300, 3, off, 512);
            if (block % 5 == 0) core.addMidiMessage(40, 3, chord, 512);
            if (block % 9 == 0) core.addMidiMessage(41, 3, pedal, 512);
            core.addMidiMessage(100, 3, bend, 512);
            if (block % 3 == 0) core.addMidiMessage(200, 2, pressure, 512);
            if (block % 2 == 0) core.addMidiMessage(210, 3, slide, 512);
            core.addMidiMessage(220, 3, wheel, 512);
            core.finishBlock(inL.data(), inR.data(), outL.data(), outR.data(), 512);
            testing::countAllocationsOnThisThread(false);
            played.fetch_add(1);
            for (int i = 0; i < 512; ++i) {
                ASSERT_TRUE(std::isfinite(outL[i]) && std::isfinite(outR[i]));
                ASSERT_LE(std::fabs(outL[i]), 1.0f);
            }
        }
        stop = true;
    });

    std::thread host([&] {
        std::mt19937 random(7);
        for (int i = 0; !stop; ++i) {
            core.setStateValue("settings", settings[static_cast<std::size_t>(i) % settings.size()].c_str());
            core.setParameterValue(static_cast<uint32_t>(random() % PARAM_COUNT),
                                   std::uniform_real_distribution<float>(0.0f, 2.0f)(random));
            core.setParameterValue(ParamSync, static_cast<float>(i % 2));
            core.setStateValue(i % 2 ? "source1" : "source2", soundTexts[i % 2].c_str());
            (void)core.stateValue("source0");
            std::this_thread::sleep_for(std::chrono::microseconds(300));
            pace(i);
        }
    });

    std::thread editor([&] {
        uint32_t seen = 0;
        MonitorSnapshot snapshot;
        for (int i = 0; !stop; ++i) {
            core.setSourceSound(static_cast<uint32_t>(i % 3), testing::shareSine("e" + std::to_string(i), 300.0 + i, 5000));
            core.pushEditorNote(60 + i % 12, i % 3 ? 0.8f : 0.0f);
            uint32_t sequence = 0;
            if (core.readMonitor(seen, snapshot, sequence)) seen = sequence;
            core.releaseRetiredSounds();
            if (i % 50 == 0) core.startSidechainRecording();
            if (i % 50 == 25) {
                SoundData take;
                core.takeSidechainRecording(take);
            }
            (void)core.sourceSoundIds();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            pace(i);
        }
    });

    audio.join();
    host.join();
    editor.join();
    const testing::AllocationCounts counts = testing::countedAllocations();
    EXPECT_EQ(counts.allocations, 0);
    EXPECT_EQ(counts.frees, 0);
}

}  // namespace
}  // namespace tolvane
