#include <gtest/gtest.h>

#include "plugin/plugin_core.hpp"
#include "plugin/plugin_description.hpp"
#include "sounds/base64.hpp"
#include "sounds/sound_state.hpp"
#include "test_sounds.hpp"

namespace tolvane {
namespace {

using testing::makeSine;

TEST(PluginStates, KeysNameExactlyTheEightSlots) {
    struct Case {
        const char* key;
        int slot;
    };
    const Case cases[] = {{"source0", 0}, {"source7", 7}, {"source8", -1}, {"source", -1},
                          {"source12", -1}, {"Source1", -1}, {"sourc", -1}, {"source1 ", -1},
                          {"", -1}, {"patch", -1}};
    for (const Case& c : cases) EXPECT_EQ(slotOfStateKey(c.key), c.slot) << c.key;
    EXPECT_EQ(slotOfStateKey(nullptr), -1);
}

TEST(PluginStates, TableHasTenStatesWithOnlyTheSourcesForTheProcessor) {
    EXPECT_STREQ(STATES[0].key, "patch");
    EXPECT_STREQ(STATES[1].key, "settings");
    EXPECT_STREQ(STATES[1].label, "Engine settings");
    EXPECT_EQ(STATES[0].hints, 0u);
    EXPECT_EQ(STATES[1].hints, 0u);
    for (int i = 2; i < STATE_COUNT; ++i) {
        EXPECT_EQ(slotOfStateKey(STATES[static_cast<std::size_t>(i)].key), i - 2);
        EXPECT_EQ(STATES[static_cast<std::size_t>(i)].hints, 16u);
    }
    EXPECT_STREQ(STATES[9].label, "Sound H");
}

TEST(PluginStates, PatchAndSettingsComeBackAsSet) {
    PluginCore core(48000.0);
    EXPECT_EQ(core.stateValue("patch"), "");
    core.setStateValue("patch", "eyJwYXRjaCI6e319");
    const std::string settings = base64Encode(std::string("param mix 0.25\nsource 0 1 1 1 0\nsource 0 1 1 1 0\nsource 0 1 1 1 0\ntransition 2 3 0 1\ntransition 1 1 0 0.5 1"));
    core.setStateValue("settings", settings.c_str());
    EXPECT_EQ(core.stateValue("patch"), "eyJwYXRjaCI6e319");
    EXPECT_EQ(core.patchText(), "eyJwYXRjaCI6e319");
    EXPECT_EQ(core.stateValue("settings"), settings);
    const EngineSettings parsed = core.stateSettings();
    EXPECT_EQ(parsed.params[ParamMix], 0.25);
    EXPECT_EQ(parsed.sourceCount, 3);
    EXPECT_EQ(parsed.transitionCount, 2);
    EXPECT_EQ(parsed.transitions[0].type, Granular);
    EXPECT_EQ(parsed.transitions[1].tableLength, 3);

    core.setStateValue("patch", nullptr);  // an absent value reads as empty
    EXPECT_EQ(core.stateValue("patch"), "");
}

TEST(PluginStates, UnknownKeysAreIgnored) {
    PluginCore core(48000.0);
    core.setStateValue("source8", "x");
    core.setStateValue("bogus", "x");
    core.setStateValue(nullptr, "x");
    EXPECT_EQ(core.stateValue("source8"), "");
    EXPECT_EQ(core.stateValue("bogus"), "");
    EXPECT_EQ(core.stateValue(nullptr), "");
    EXPECT_EQ(core.sourceSoundIds(), "|||||||");
}

TEST(PluginStates, SourceStatesRoundTripByteForByte) {
    PluginCore core(48000.0);
    const std::string stereo = writeSoundState(makeSine("file-abc", 440.0, 300));
    const std::string mono = writeSoundState(makeSine("recording-7", 660.0, 200, false, 44100.0));
    core.setStateValue("source0", stereo.c_str());
    core.setStateValue("source5", mono.c_str());
    EXPECT_EQ(core.stateValue("source0"), stereo);
    EXPECT_EQ(core.stateValue("source5"), mono);
    EXPECT_EQ(core.stateValue("source1"), "");
    EXPECT_EQ(core.sourceSoundIds(), "file-abc|||||recording-7||");
    ASSERT_TRUE(core.sourceSound(5));
    EXPECT_TRUE(core.sourceSound(5)->right.empty());
}

TEST(PluginStates, AnUnacceptableSourceTextEmptiesTheSlot) {
    PluginCore core(48000.0);
    const std::string good = writeSoundState(makeSine("a", 440.0, 100));
    const char* bad[] = {"", "only\ntwo", "id\n\n7999\n1\nAAAAAA==", "\xff\xfe\n\n\n\n"};
    for (const char* text : bad) {
        core.setStateValue("source2", good.c_str());
        ASSERT_TRUE(core.sourceSound(2));
        core.setStateValue("source2", text);
        EXPECT_FALSE(core.sourceSound(2)) << text;
        EXPECT_EQ(core.stateValue("source2"), "");
    }
}

TEST(PluginStates, ASoundWithoutSamplesIsListedButSavesAsEmpty) {
    PluginCore core(48000.0);
    SoundData empty;
    empty.id = "file-empty";
    core.putTransferredSound(0, std::move(empty));
    EXPECT_EQ(core.sourceSoundIds(), "file-empty|||||||");
    EXPECT_EQ(core.stateValue("source0"), "");
}

}  // namespace
}  // namespace tolvane
