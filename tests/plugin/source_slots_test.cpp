#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "plugin/plugin_core.hpp"
#include "sounds/preset_sample_file.hpp"
#include "test_sounds.hpp"

namespace tolvane {
namespace {

using testing::makeSine;
using testing::shareSine;

// A core and a private engine to hand pending sounds to, as the audio thread would.
struct SlotFixture : ::testing::Test {
    PluginCore core{48000.0};
    MorphEngine engine{48000.0};
};

TEST_F(SlotFixture, ASoundReachesTheAudioSideAtTheNextPickUp) {
    SoundRef sound = shareSine("a");
    std::weak_ptr<const SoundData> watch = sound;
    core.setSourceSound(0, sound);
    sound.reset();
    EXPECT_FALSE(watch.expired());
    EXPECT_TRUE(core.takePendingSounds(engine));
    core.clearSourceSound(0);  // state side and pending drop their references
    EXPECT_FALSE(watch.expired()) << "the audio side still plays it";
    EXPECT_TRUE(core.takePendingSounds(engine));  // audio side lets go into the retired slot
    EXPECT_FALSE(watch.expired()) << "retired, waiting for a non-audio thread";
    core.releaseRetiredSounds();
    EXPECT_TRUE(watch.expired());
}

TEST_F(SlotFixture, APendingSoundOverwrittenBeforePickUpIsReleasedByTheWriter) {
    SoundRef first = shareSine("first");
    std::weak_ptr<const SoundData> watchFirst = first;
    core.setSourceSound(3, std::move(first));
    core.setSourceSound(3, shareSine("second"));
    EXPECT_TRUE(watchFirst.expired());
    EXPECT_EQ(core.sourceSoundIds(), "|||second||||");
}

TEST_F(SlotFixture, ASecondChangeWaitsWhileTheRetiredSlotIsOccupied) {
    SoundRef a = shareSine("a"), b = shareSine("b"), c = shareSine("c");
    std::weak_ptr<const SoundData> watchA = a, watchB = b, watchC = c;
    core.setSourceSound(1, std::move(a));
    core.takePendingSounds(engine);  // audio: a
    core.setSourceSound(1, std::move(b));
    core.takePendingSounds(engine);  // audio: b, retired: a
    core.setSourceSound(1, std::move(c));
    core.takePendingSounds(engine);  // retired slot busy: c waits in pending
    EXPECT_FALSE(watchA.expired());
    EXPECT_FALSE(watchB.expired()) << "b must still be on the audio side";
    core.releaseRetiredSounds();     // a goes
    EXPECT_TRUE(watchA.expired());
    EXPECT_FALSE(watchB.expired());
    core.takePendingSounds(engine);  // now c moves in, b retires
    core.releaseRetiredSounds();
    EXPECT_TRUE(watchB.expired());
    EXPECT_FALSE(watchC.expired());
}

TEST_F(SlotFixture, ChangesRacingWithPickUpsEndOnTheLastSound) {
    core.setSourceSound(0, shareSine("a"));
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) core.setSourceSound(0, shareSine("w"));
    });
    for (int i = 0; i < 2000; ++i) {
        core.takePendingSounds(engine);
        core.releaseRetiredSounds();
    }
    writer.join();
    EXPECT_EQ(core.sourceSoundIds(), "w|||||||");
}

TEST_F(SlotFixture, SharedIdsShareOneBufferAndClearingOneKeepsTheOther) {
    core.setSourceSound(0, shareSine("file-x"));
    EXPECT_TRUE(core.useSourceSound(4, "file-x"));
    EXPECT_EQ(core.sourceSound(0).get(), core.sourceSound(4).get());
    core.clearSourceSound(0);
    ASSERT_TRUE(core.sourceSound(4));
    EXPECT_EQ(core.sourceSound(4)->id, "file-x");
    EXPECT_EQ(core.sourceSoundIds(), "||||file-x|||");
}

TEST_F(SlotFixture, SlotIndicesAboveSevenAreIgnored) {
    core.setSourceSound(0, shareSine("keep"));
    core.clearSourceSound(8);
    core.putTransferredSound(8, makeSine("t", 440.0, 100));
    EXPECT_FALSE(core.useSourceSound(8, "keep"));
    EXPECT_FALSE(core.useSourceSound(static_cast<uint32_t>(-1), "keep"));
    EXPECT_EQ(core.sourceSoundIds(), "keep|||||||");
    EXPECT_FALSE(core.sourceSound(8));
}

TEST_F(SlotFixture, TransferredSoundsAreCutToSixtySeconds) {
    core.putTransferredSound(2, makeSine("long", 100.0, 3000000));
    ASSERT_TRUE(core.sourceSound(2));
    EXPECT_EQ(core.sourceSound(2)->left.size(), 2880000u);
    EXPECT_EQ(core.sourceSound(2)->right.size(), 2880000u);
    core.putTransferredSound(3, makeSine("mono", 100.0, 600000, false, 8000.0));
    EXPECT_EQ(core.sourceSound(3)->left.size(), 480000u);
    EXPECT_TRUE(core.sourceSound(3)->right.empty());
}

TEST_F(SlotFixture, UseByIdFallsBackToAPresetSampleFile) {
    testing::TemporaryDataHome home;
    core.setSourceSound(3, shareSine("old"));
    EXPECT_FALSE(core.useSourceSound(3, "sound-preset-none"));
    EXPECT_EQ(core.sourceSound(3)->id, "old") << "an unknown id keeps the slot's sound";
    ASSERT_TRUE(writePresetSampleFile(makeSine("user-7", 220.0, 480)));
    EXPECT_TRUE(core.useSourceSound(3, "user-7"));
    ASSERT_TRUE(core.sourceSound(3));
    EXPECT_EQ(core.sourceSound(3)->id, "user-7");
    EXPECT_EQ(core.sourceSound(3)->left.size(), 480u);
    EXPECT_EQ(core.findSourceSound("user-7").get(), core.sourceSound(3).get());
    EXPECT_FALSE(core.findSourceSound("old"));
}

TEST_F(SlotFixture, SettingsReachTheEngineAtPickUp) {
    EngineSettings before = engine.settings();
    core.setStateValue("settings", "cGFyYW0gbWl4IDAuMjUKdHJhbnNpdGlvbiAwLjUgNCAwIDE=");  // mix 0.25, Rhythmic
    EXPECT_EQ(engine.settings().params[ParamMix], before.params[ParamMix]);
    core.takePendingSounds(engine);
    EXPECT_EQ(engine.settings().params[ParamMix], 0.25);
    EXPECT_EQ(engine.settings().transitions[0].type, Rhythmic);
    EXPECT_DOUBLE_EQ(engine.settings().transitions[0].length, 0.5);
}

}  // namespace
}  // namespace tolvane
