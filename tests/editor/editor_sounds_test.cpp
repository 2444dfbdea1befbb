#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "editor/editor_sounds.hpp"
#include "sounds/base64.hpp"
#include "sounds/preset_sample_file.hpp"
#include "test_sounds.hpp"

namespace tolvane {
namespace {

using testing::makeSine;

// Sends a sound the way the page does: a begin, parts of little-endian floats, an end.
void sendSound(EditorSounds& editor, const std::string& begin, const SoundData& sound, bool preset,
               std::size_t samplesPerPart = 196608) {
    if (preset) editor.presetSampleBegin(begin);
    else editor.sampleBegin(begin);
    std::vector<float> all(sound.left);
    all.insert(all.end(), sound.right.begin(), sound.right.end());
    for (std::size_t at = 0; at < all.size(); at += samplesPerPart) {
        const std::size_t n = std::min(samplesPerPart, all.size() - at);
        editor.samplePart(base64Encode(all.data() + at, n * sizeof(float)));
    }
    editor.sampleEnd();
}

std::string beginText(const std::string& slot, const std::string& id, const SoundData& sound) {
    return (slot.empty() ? "" : slot + "|") + id + "|48000|" + (sound.right.empty() ? "1" : "2") + "|" +
           std::to_string(sound.left.size()) + "|" + base64Encode(std::string("My sound"));
}

struct EditorFixture : ::testing::Test {
    testing::TemporaryDataHome home;
    PluginCore plugin{48000.0};
    EditorSounds editor{plugin};
};

TEST_F(EditorFixture, ATransferInPartsLandsInItsSlot) {
    const SoundData sound = makeSine("file-1", 440.0, 200000);
    sendSound(editor, beginText("2", "file-1", sound), sound, false, 65536);
    SoundRef landed = plugin.sourceSound(2);
    ASSERT_TRUE(landed);
    EXPECT_EQ(landed->id, "file-1");
    EXPECT_EQ(landed->name, "My sound");
    EXPECT_EQ(landed->left, sound.left);
    EXPECT_EQ(landed->right, sound.right);
    EXPECT_EQ(plugin.sourceSoundIds(), "||file-1|||||");
}

TEST_F(EditorFixture, TransfersForMissingSlotsOrWithWrongByteCountsAreDropped) {
    const SoundData sound = makeSine("file-2", 440.0, 1000);
    sendSound(editor, beginText("9", "file-2", sound), sound, false);
    sendSound(editor, beginText("-1", "file-2", sound), sound, false);
    SoundData shorter = sound;
    shorter.left.pop_back();
    shorter.right.pop_back();
    sendSound(editor, beginText("0", "file-2", sound), shorter, false);
    EXPECT_EQ(plugin.sourceSoundIds(), "|||||||");
}

TEST_F(EditorFixture, PresetTransfersKeepEveryFrameAndTheCacheHoldsEight) {
    const SoundData sound = makeSine("sound-preset-long", 110.0, 3000000, false);
    sendSound(editor, beginText("", "sound-preset-long", sound), sound, true);
    SoundRef cached = editor.findSound("sound-preset-long");
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->left.size(), 3000000u);
    for (int i = 0; i < 8; ++i) {
        const SoundData small = makeSine("p" + std::to_string(i), 440.0, 10, false);
        sendSound(editor, beginText("", small.id, small), small, true);
    }
    EXPECT_EQ(editor.presetSounds().size(), 1u) << "a ninth sound empties the cache first";
    EXPECT_TRUE(editor.findSound("p7"));
    EXPECT_FALSE(editor.findSound("sound-preset-long"));
}

TEST_F(EditorFixture, SourceUseAndClearReadTheirArguments) {
    plugin.setSourceSound(0, std::make_shared<const SoundData>(makeSine("id with space", 440.0, 10)));
    editor.sourceUse("3 id with space");
    EXPECT_EQ(plugin.sourceSoundIds(), "id with space|||id with space||||");
    editor.sourceUse("4");  // no space: nothing
    editor.sourceUse("4294967296 id with space");  // no such slot
    editor.sourceClear("4294967296");
    editor.sourceClear("-3");
    EXPECT_EQ(plugin.sourceSoundIds(), "id with space|||id with space||||");
    editor.sourceClear("3 trailing words");
    editor.sourceClear("x");  // no digits read as slot 0
    EXPECT_EQ(plugin.sourceSoundIds(), "|||||||");
}

TEST_F(EditorFixture, KeepSampleWritesAFileThatLaterLookupsFind) {
    plugin.setSourceSound(1, std::make_shared<const SoundData>(makeSine("user-kept", 440.0, 64)));
    editor.keepSample("user-kept");
    editor.keepSample("not-held");
    plugin.clearSourceSound(1);
    SoundRef found = editor.findSound("user-kept");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->left.size(), 64u);
    SoundData unused;
    EXPECT_FALSE(readPresetSampleFile("not-held", unused));
}

TEST_F(EditorFixture, FindSoundLooksInTheSlotsCacheTakeFilesThenInbox) {
    EXPECT_FALSE(editor.findSound(""));
    auto inSlot = std::make_shared<const SoundData>(makeSine("same", 440.0, 10));
    auto inCache = std::make_shared<const SoundData>(makeSine("same", 660.0, 10));
    editor.presetSounds().store(inCache);
    EXPECT_EQ(editor.findSound("same").get(), inCache.get());
    plugin.setSourceSound(6, inSlot);
    EXPECT_EQ(editor.findSound("same").get(), inSlot.get()) << "the slots come first";

    auto take = std::make_shared<const SoundData>(makeSine("recording-1", 440.0, 10));
    editor.setLatestRecording(take);
    EXPECT_EQ(editor.findSound("recording-1").get(), take.get());

    int inboxCalls = 0;
    editor.setHandoffReader([&](const std::string& id, SoundData& sound, std::string&) {
        ++inboxCalls;
        sound = makeSine("short", 440.0, 10);
        return id == "handoff-pad-3";
    });
    SoundRef handoff = editor.findSound("handoff-pad-3");
    ASSERT_TRUE(handoff);
    EXPECT_EQ(handoff->id, "handoff-pad-3");
    EXPECT_FALSE(editor.findSound("file-unknown"));
    EXPECT_EQ(inboxCalls, 1) << "only handoff ids ask the inbox";
}

}  // namespace
}  // namespace tolvane
