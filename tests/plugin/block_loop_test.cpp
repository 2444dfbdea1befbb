#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "plugin/plugin_core.hpp"
#include "sounds/base64.hpp"
#include "test_sounds.hpp"

namespace tolvane {
namespace {

// Runs blocks through a core the way the framework's run does.
struct BlockRunner {
    explicit BlockRunner(PluginCore& core, uint32_t frames = 512)
        : core(core), frames(frames), inLeft(frames), inRight(frames), outLeft(frames), outRight(frames) {}

    struct Midi {
        uint32_t frame;
        std::vector<uint8_t> bytes;
    };

    void run(const std::vector<Midi>& midi = {}, double tempo = 120.0, bool tempoValid = true) {
        core.beginBlock(tempo, tempoValid, true, frames);
        for (const Midi& m : midi)
            core.addMidiMessage(m.frame, static_cast<uint32_t>(m.bytes.size()), m.bytes.data(), frames);
        core.finishBlock(inLeft.data(), inRight.data(), outLeft.data(), outRight.data(), frames);
    }

    float peak() const {
        float p = 0.0f;
        for (uint32_t i = 0; i < frames; ++i) p = std::max({p, std::fabs(outLeft[i]), std::fabs(outRight[i])});
        return p;
    }

    PluginCore& core;
    uint32_t frames;
    std::vector<float> inLeft, inRight, outLeft, outRight;
};

TEST(BlockLoopMidi, MessagesBecomeNoteEvents) {
    struct Case {
        std::vector<uint8_t> bytes;
        int kind;  // -1: ignored
        int note;
        double velocity;
        int channel;
        int value;
    };
    const std::vector<Case> cases = {
        {{0x90, 60, 127}, NoteEvent::NoteOn, 60, 1.0, 0, 0},
        {{0x9F, 72, 64}, NoteEvent::NoteOn, 72, 64 / 127.0, 15, 0},
        {{0x90, 60, 0}, NoteEvent::NoteOff, 60, 0.0, 0, 0},   // velocity 0 is a note off
        {{0x90, 61}, NoteEvent::NoteOff, 61, 0.0, 0, 0},      // a two-byte note-on too
        {{0x83, 62, 40}, NoteEvent::NoteOff, 62, 0.0, 3, 0},
        {{0xB0, 123, 0}, NoteEvent::AllNotesOff, 0, 0.0, 0, 0},
        {{0xB5, 120, 0}, NoteEvent::AllSoundOff, 0, 0.0, 5, 0},
        {{0xB0, 64, 127}, NoteEvent::Controller, 64, 0.0, 0, 127},  // sustain pedal
        {{0xB1, 1, 90}, NoteEvent::Controller, 1, 0.0, 1, 90},      // mod wheel
        {{0xE2, 0, 64}, NoteEvent::PitchBend, 0, 0.0, 2, 8192},     // pitch bend at the centre
        {{0xE0, 0x7F, 0x7F}, NoteEvent::PitchBend, 0, 0.0, 0, 16383},
        {{0xD4, 100}, NoteEvent::ChannelPressure, 0, 0.0, 4, 100},
        {{0xA0, 60, 100}, NoteEvent::PolyPressure, 60, 0.0, 0, 100},
        {{0xB0, 64}, -1, 0, 0.0, 0, 0},                 // a controller without its value
        {{0xE0, 0}, -1, 0, 0.0, 0, 0},                  // a bend without its high byte
        {{0xC0, 5}, -1, 0, 0.0, 0, 0},                  // program change
        {{0x90}, -1, 0, 0.0, 0, 0},                     // too short
        {{0x90, 60, 100, 0, 0}, -1, 0, 0.0, 0, 0},      // too long
    };
    for (const Case& c : cases) {
        PluginCore core(48000.0);
        BlockRunner runner(core);
        runner.run({{5, c.bytes}});
        if (c.kind < 0) {
            EXPECT_EQ(core.blockEventCount(), 0u) << int(c.bytes[0]);
            continue;
        }
        ASSERT_EQ(core.blockEventCount(), 1u) << int(c.bytes[0]);
        const NoteEvent& e = core.blockEvents()[0];
        EXPECT_EQ(e.kind, c.kind) << int(c.bytes[0]);
        EXPECT_EQ(e.note, c.note) << int(c.bytes[0]);
        EXPECT_DOUBLE_EQ(e.velocity, c.velocity) << int(c.bytes[0]);
        EXPECT_EQ(e.channel, c.channel) << int(c.bytes[0]);
        EXPECT_EQ(e.value, c.value) << int(c.bytes[0]);
        EXPECT_EQ(e.frame, 5u);
    }
}

TEST(BlockLoopMidi, FramesAreClampedIntoTheBlockAndAtMost512EventsAreKept) {
    PluginCore core(48000.0);
    BlockRunner runner(core, 64);
    std::vector<BlockRunner::Midi> midi;
    for (int i = 0; i < 600; ++i) midi.push_back({static_cast<uint32_t>(i), {0x90, uint8_t(i % 128), 100}});
    runner.run(midi);
    ASSERT_EQ(core.blockEventCount(), 512u);
    EXPECT_EQ(core.blockEvents()[0].frame, 0u);
    EXPECT_EQ(core.blockEvents()[100].frame, 63u);
    EXPECT_EQ(core.blockEvents()[511].note, 511 % 128);
}

TEST(BlockLoopMidi, EditorNotesComeFirstAtFrameZero) {
    PluginCore core(48000.0);
    BlockRunner runner(core);
    EXPECT_TRUE(core.pushEditorNote(64, 0.5f));
    EXPECT_TRUE(core.pushEditorNote(64, 0.0f));
    EXPECT_FALSE(core.pushEditorNote(128, 1.0f));
    EXPECT_FALSE(core.pushEditorNote(-1, 1.0f));
    runner.run({{10, {0x90, 60, 127}}});
    ASSERT_EQ(core.blockEventCount(), 3u);
    EXPECT_EQ(core.blockEvents()[0].kind, NoteEvent::NoteOn);
    EXPECT_DOUBLE_EQ(core.blockEvents()[0].velocity, 0.5);
    EXPECT_EQ(core.blockEvents()[1].kind, NoteEvent::NoteOff);
    EXPECT_EQ(core.blockEvents()[1].frame, 0u);
    EXPECT_EQ(core.blockEvents()[2].note, 60);
}

TEST(BlockLoopMidi, TheEditorQueueHoldsAtMost128Notes) {
    PluginCore core(48000.0);
    for (int i = 0; i < 128; ++i) EXPECT_TRUE(core.pushEditorNote(i, 1.0f));
    EXPECT_FALSE(core.pushEditorNote(1, 1.0f));
    BlockRunner runner(core);
    runner.run();
    EXPECT_EQ(core.blockEventCount(), 128u);
    EXPECT_TRUE(core.pushEditorNote(1, 1.0f));
}

TEST(BlockLoopMonitor, ASnapshotEveryThirdBlockAt48kHz) {
    PluginCore core(48000.0);
    BlockRunner runner(core);
    uint32_t seen = 0;
    std::vector<int> publishedAt;
    MonitorSnapshot snapshot;
    for (int block = 1; block <= 9; ++block) {
        runner.run({}, 0.0, false);  // no tempo information: 120
        uint32_t sequence = 0;
        if (core.readMonitor(seen, snapshot, sequence)) {
            publishedAt.push_back(block);
            seen = sequence;
        }
    }
    EXPECT_EQ(publishedAt, (std::vector<int>{3, 6, 9}));
    EXPECT_EQ(snapshot.tempo, 120.0);
    EXPECT_EQ(snapshot.sampleRate, 48000.0);
    EXPECT_FALSE(snapshot.playing);
    EXPECT_EQ(snapshot.position, -1.0);
    EXPECT_EQ(snapshot.recorded, -1.0);
    EXPECT_EQ(core.lastHostTempo(), 120.0);
}

TEST(BlockLoopMonitor, InputPeaksCoverEveryBlockSinceTheLastSnapshot) {
    PluginCore core(48000.0);
    BlockRunner runner(core);
    runner.inLeft[7] = -0.75f;
    runner.run();
    runner.inLeft[7] = 0.0f;
    runner.inRight[3] = 0.5f;
    runner.run();
    runner.inRight[3] = 0.0f;
    runner.run();
    MonitorSnapshot snapshot;
    uint32_t sequence = 0;
    ASSERT_TRUE(core.readMonitor(0, snapshot, sequence));
    EXPECT_EQ(snapshot.inputLeft, 0.75f);
    EXPECT_EQ(snapshot.inputRight, 0.5f);
    for (int i = 0; i < 3; ++i) runner.run();
    ASSERT_TRUE(core.readMonitor(sequence, snapshot, sequence));
    EXPECT_EQ(snapshot.inputLeft, 0.0f);
}

TEST(BlockLoopRecorder, RecordsTheSidechainUntilSixtySecondsAreFull) {
    PluginCore core(8000.0);
    core.startSidechainRecording();  // 480000 frames
    BlockRunner runner(core, 4096);
    for (uint32_t i = 0; i < runner.frames; ++i) {
        runner.inLeft[i] = 0.25f;
        runner.inRight[i] = -0.25f;
    }
    for (int block = 0; block < 120; ++block) runner.run();  // 491520 frames offered
    MonitorSnapshot snapshot;
    uint32_t sequence = 0;
    for (int i = 0; i < 2; ++i) runner.run();
    ASSERT_TRUE(core.readMonitor(0, snapshot, sequence));
    EXPECT_DOUBLE_EQ(snapshot.recorded, 60.0);
    SoundData take;
    ASSERT_TRUE(core.takeSidechainRecording(take));
    EXPECT_EQ(take.left.size(), 480000u);
    EXPECT_EQ(take.right.back(), -0.25f);
    EXPECT_EQ(take.sampleRate, 8000.0);
    EXPECT_FALSE(core.takeSidechainRecording(take)) << "the recorder is empty after a take";
}

TEST(BlockLoopRecorder, CancelDropsTheTakeAndStopBeforeAudioGivesNothing) {
    PluginCore core(48000.0);
    core.startSidechainRecording();
    SoundData take;
    EXPECT_FALSE(core.takeSidechainRecording(take));
    core.startSidechainRecording();
    BlockRunner runner(core);
    runner.run();
    core.cancelSidechainRecording();
    EXPECT_FALSE(core.takeSidechainRecording(take));
}

// A settings text with two sources and one transition of the given type and length in seconds.
std::string settingsState(int type, double seconds, double mix = 1.0) {
    std::string text = "param lengthUnit 1\nparam mix " + std::to_string(mix) +
                       "\nsource 0 1 1 1 0\nsource 0 1 1 1 0\ntransition " + std::to_string(seconds) + " " +
                       std::to_string(type) + " 0 1";
    return base64Encode(text);
}

TEST(BlockLoopPlaying, ANoteFromTheHostPlaysTheSlotsSounds) {
    PluginCore core(48000.0);
    core.setSourceSound(0, testing::shareSine("a", 440.0, 48000));
    core.setSourceSound(1, testing::shareSine("b", 880.0, 48000));
    core.setParameterValue(ParamLengthUnit, 1.0f);  // parameters overrule the text's values
    const std::string settings = settingsState(Crossfade, 1.0);
    core.setStateValue("settings", settings.c_str());
    BlockRunner runner(core);
    runner.run();
    EXPECT_EQ(runner.peak(), 0.0f) << "silent before a note";
    runner.run({{0, {0x90, 60, 127}}});
    float loudest = 0.0f;
    for (int i = 0; i < 20; ++i) {
        runner.run();
        loudest = std::max(loudest, runner.peak());
    }
    EXPECT_GT(loudest, 0.1f);
    runner.run({{0, {0xB0, 120, 0}}});  // all sound off
    runner.run();
    EXPECT_EQ(runner.peak(), 0.0f);
}

}  // namespace
}  // namespace tolvane
