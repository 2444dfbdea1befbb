// "renderaudio" and "renderpreset": what their arguments mean, what is ignored, and the three
// notices a failed render gives.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "editor/editor_sounds.hpp"
#include "editor/render_commands.hpp"
#include "plugin/plugin_core.hpp"
#include "sounds/base64.hpp"
#include "sounds/wav_writer.hpp"
#include "test_sounds.hpp"

namespace tolvane {
namespace {

TEST(RenderAudioArgument, ReadsModeFileNameAndBeats) {
    const struct { const char* argument; bool drag; const char* fileName; double beats; } cases[] = {
        {"save Morph.wav|16", false, "Morph.wav", 16},
        {"drag Morph.wav|16", true, "Morph.wav", 16},
        {"Drag Morph.wav|16", false, "Morph.wav", 16},       // letter case differs: saves
        {"dragged Morph.wav|16", false, "Morph.wav", 16},    // characters after it: saves
        {"drag My morph|take 2.wav|2.5", true, "My morph|take 2.wav", 2.5},  // the last "|" counts
        {"drag  spaced.wav|4", true, " spaced.wav", 4},
        {"save .wav|16 beats", false, ".wav", 16},           // the leading number
        {"save |1e1", false, "", 10},
    };
    for (const auto& c : cases) {
        const std::optional<RenderAudioRequest> request = parseRenderAudio(c.argument);
        ASSERT_TRUE(request.has_value()) << c.argument;
        EXPECT_EQ(request->drag, c.drag) << c.argument;
        EXPECT_EQ(request->fileName, c.fileName) << c.argument;
        EXPECT_EQ(request->beats, c.beats) << c.argument;
    }
}

TEST(RenderAudioArgument, IgnoresMalformedArgumentsAndBeatsNotAboveZero) {
    const char* ignored[] = {
        "", "save", "saveMorph.wav|16", "save Morph.wav", "a|b c", "save Morph.wav|0", "save Morph.wav|-4",
        "save Morph.wav|abc", "save Morph.wav|", "save Morph.wav|nan",
    };
    for (const char* argument : ignored) EXPECT_FALSE(parseRenderAudio(argument).has_value()) << argument;
}

TEST(RenderPresetArgument, ReadsTheFourFields) {
    const std::string settings = "param morph 0.5\nsource 0 1 1 1 0";
    const std::string argument = "drag Liquid Words.wav|8|a,,c|" + base64Encode(settings);
    const std::optional<RenderPresetRequest> request = parseRenderPreset(argument);
    ASSERT_TRUE(request.has_value());
    EXPECT_TRUE(request->drag);
    EXPECT_EQ(request->fileName, "Liquid Words.wav");
    EXPECT_EQ(request->beats, 8);
    EXPECT_EQ(request->soundIds, (std::vector<std::string>{"a", "", "c"}));
    EXPECT_EQ(request->settingsText, settings);

    const auto many = parseRenderPreset("save x.wav|4|1,2,3,4,5,6,7,8,9,10|");
    ASSERT_TRUE(many.has_value());
    EXPECT_FALSE(many->drag);
    EXPECT_EQ(many->soundIds.size(), 8u);
    EXPECT_EQ(many->soundIds.back(), "8");
}

TEST(RenderPresetArgument, IgnoresWrongFieldCountsAndBeats) {
    const char* ignored[] = {
        "drag", "drag x.wav|4|a", "drag x.wav|4", "drag x.wav|4|a|b|c|", "drag x.wav|0|a|", "drag x.wav|-1|a|",
        "drag x.wav|four|a|", "dragx.wav|4|a|b64",
    };
    // the last one has no space: the mode would swallow everything
    for (const char* argument : ignored) EXPECT_FALSE(parseRenderPreset(argument).has_value()) << argument;
    EXPECT_TRUE(parseRenderPreset("drag x.wav|4|a|").has_value());
}

class RenderCommands : public ::testing::Test {
protected:
    testing::TemporaryDataHome home;
    PluginCore core{48000.0};
    EditorSounds sounds{core};
};

TEST_F(RenderCommands, RenderAudioGivesTheWavOfTheCurrentMorph) {
    core.setSourceSound(0, testing::shareSine("a"));
    const RenderOutcome outcome = runRenderAudio("drag Morph.wav|16", core);
    ASSERT_EQ(outcome.kind, RenderOutcome::Rendered);
    EXPECT_TRUE(outcome.drag);
    EXPECT_EQ(outcome.fileName, "Morph.wav");
    EXPECT_EQ(outcome.wav.size(), 44u + 384000u * 8u);
}

TEST_F(RenderCommands, RenderAudioFailures) {
    EXPECT_EQ(runRenderAudio("save Morph.wav|16", core).message, RENDER_MORPH_FAILED);  // no sound
    core.setSourceSound(0, testing::shareSine("a"));
    const RenderOutcome tooLong = runRenderAudio("save Morph.wav|1201", core);
    EXPECT_EQ(tooLong.kind, RenderOutcome::Failed);
    EXPECT_EQ(tooLong.message, RENDER_MORPH_FAILED);
    EXPECT_TRUE(tooLong.wav.empty());
    EXPECT_EQ(runRenderAudio("save Morph.wav|0", core).kind, RenderOutcome::Ignored);
    EXPECT_EQ(runRenderAudio("save Morph.wav|0.00001", core).message, RENDER_MORPH_FAILED);  // 0 frames
}

TEST_F(RenderCommands, RenderPresetFindsItsSoundsByIdAndLeavesGapsSilent) {
    const SoundRef a = testing::shareSine("a", 440.0, 9600);
    const SoundRef c = testing::shareSine("c", 660.0, 9600);
    core.setSourceSound(5, a);
    core.setSourceSound(6, c);
    const std::string settings = "source 0 1 1 1 0\nsource 0 1 1 1 0\nsource 0 1 1 1 0\ntransition 1 0\ntransition 1 0";
    const RenderOutcome outcome = runRenderPreset("save Two.wav|8|a,,c|" + base64Encode(settings), core, sounds);
    ASSERT_EQ(outcome.kind, RenderOutcome::Rendered);
    EXPECT_FALSE(outcome.drag);
    EXPECT_EQ(outcome.fileName, "Two.wav");

    RenderSounds expected{};
    expected[0] = a;
    expected[2] = c;
    RenderResult direct;
    ASSERT_TRUE(core.renderSettingsText(8, settings, expected, direct));
    EXPECT_EQ(outcome.wav, encodeWav(direct.left, direct.right, direct.sampleRate));
}

TEST_F(RenderCommands, RenderPresetFailures) {
    core.setSourceSound(0, testing::shareSine("a"));
    const std::string settings = base64Encode(std::string("param morph 0"));
    // a sound the page kept for a user preset, whose file has gone since: no use trying again
    EXPECT_EQ(std::string(runRenderPreset("drag x.wav|4|a,missing|" + settings, core, sounds).message),
              "!A sound of this preset is missing, so the preset cannot be rendered.");
    EXPECT_EQ(runRenderPreset("drag x.wav|4|,|" + settings, core, sounds).message, RENDER_PRESET_FAILED);
    EXPECT_EQ(runRenderPreset("drag x.wav|1201|a|" + settings, core, sounds).message, RENDER_PRESET_FAILED);
    EXPECT_EQ(runRenderPreset("drag x.wav|1200|a", core, sounds).kind, RenderOutcome::Ignored);
    EXPECT_EQ(runRenderPreset("drag x.wav|4|a|" + settings, core, sounds).kind, RenderOutcome::Rendered);
}

}  // namespace
}  // namespace tolvane
