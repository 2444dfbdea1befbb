// Factory presets chosen by the host: the program list, what a load puts into the states,
// parameters and slots (own sounds stay where the editor keeps them), and the sound after a
// program change at a block boundary, against a fresh instance given the same states.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <vector>

#include "allocation_counter.hpp"
#include "plugin/factory_programs.hpp"
#include "plugin/plugin_core.hpp"
#include "plugin/program_load.hpp"
#include "sounds/base64.hpp"
#include "test_sounds.hpp"

namespace tolvane {
namespace {

Json presetsFile() {
    std::ifstream file(std::string(TOLVANE_SOURCE_DIR) + "/presets/factory-presets.json");
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return Json::parse(text, nullptr, false);
}

Json decodedRecord(const std::string& state) { return Json::parse(base64DecodeText(state), nullptr, false); }

std::string slotId(const PluginCore& core, uint32_t slot) {
    const SoundRef sound = core.sourceSound(slot);
    return sound ? sound->id : std::string();
}

// A "patch" state whose sources play the given ids ("" for none).
std::string patchStateOf(const std::vector<std::string>& ids) {
    Json sources = Json::array();
    for (std::size_t i = 0; i < ids.size(); ++i) {
        Json sample = ids[i].empty() ? Json() : Json{{"id", ids[i]}, {"name", "own " + ids[i]}};
        sources.push_back(Json{{"sample", sample}, {"start", 0.25}, {"end", 0.75}, {"loop", false},
                               {"gain", -3.0 - static_cast<double>(i)}, {"pitch", 2}});
    }
    const Json record{{"patch", Json{{"sources", sources}}}, {"presetName", "Mine"}, {"category", "voice"}, {"edited", true}};
    return base64Encode(record.dump());
}

TEST(FactoryPrograms, TheListIsTheFactoryPresetsInTheirOrder) {
    const Json file = presetsFile();
    ASSERT_FALSE(file.is_discarded());
    ASSERT_EQ(PluginCore::factoryProgramCount(), 16u);
    ASSERT_EQ(file["presets"].size(), 16u);
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(PluginCore::factoryProgramName(i), file["presets"][i]["name"].get<std::string>()) << i;
    EXPECT_EQ(PluginCore::factoryProgramName(16), "");
    EXPECT_EQ(PluginCore::factoryProgramName(1), "Two Voices");
}

TEST(FactoryPrograms, EveryProgramSetsThePresetsStatesParametersAndSounds) {
    const Json file = presetsFile();
    for (uint32_t i = 0; i < PluginCore::factoryProgramCount(); ++i) {
        const Json& preset = file["presets"][i];
        const std::string name = preset["name"].get<std::string>();
        PluginCore core(48000.0);
        ASSERT_TRUE(core.loadFactoryProgram(i)) << name;

        EXPECT_EQ(base64DecodeText(core.stateValue("settings")), patchSettingsText(preset["patch"])) << name;
        const Json record = decodedRecord(core.stateValue("patch"));
        EXPECT_EQ(record["patch"], preset["patch"]) << name;
        EXPECT_EQ(record["presetName"], preset["name"]) << name;
        EXPECT_EQ(record["category"], preset["category"]) << name;
        EXPECT_EQ(record["edited"], false) << name;

        const auto host = patchHostValues(preset["patch"]);
        for (uint32_t p = 0; p < PARAM_COUNT; ++p) EXPECT_EQ(core.parameterValue(p), host[p]) << name << " parameter " << p;

        const Json& sources = preset["patch"]["sources"];
        for (uint32_t slot = 0; slot < SLOT_COUNT; ++slot) {
            const std::string expected = slot < sources.size() ? sources[slot]["sample"]["id"].get<std::string>() : "";
            EXPECT_EQ(slotId(core, slot), expected) << name << " slot " << slot;
        }
    }
}

TEST(FactoryPrograms, BuiltInSoundsAreTheEmbeddedFilesSharedByEveryLoad) {
    const struct { const char* id; std::size_t frames; const char* name; } sounds[] = {
        {"sound-preset-feel-the-sunrise", 41260, "Feel the sunrise"},
        {"sound-preset-we-are-the-dreamers", 33785, "We are the dreamers"},
    };
    for (const auto& s : sounds) {
        const SoundRef sound = builtInSound(s.id);
        ASSERT_TRUE(sound) << s.id;
        EXPECT_EQ(sound->left.size(), s.frames);
        EXPECT_TRUE(sound->right.empty());
        EXPECT_EQ(sound->sampleRate, 22050.0);
        EXPECT_EQ(sound->name, s.name);
        EXPECT_EQ(builtInSound(s.id).get(), sound.get());
    }
    EXPECT_FALSE(builtInSound("sound-preset-none"));
    EXPECT_FALSE(builtInSound("file-feel-the-sunrise"));
}

TEST(FactoryPrograms, OwnSoundsStayAsTheEditorKeepsThem) {
    const std::string F = "sound-preset-feel-the-sunrise", W = "sound-preset-we-are-the-dreamers";
    const struct {
        const char* what;
        uint32_t program;
        std::vector<std::string> before;     // ids of the current sources
        std::vector<std::string> after;      // ids of the loaded sources
        std::vector<int> ownFrom;            // per loaded source: the current position of its own sound, or -1
        std::size_t transitions;
    } cases[] = {
        {"no own sound: the preset as it is", 1, {F, W, F}, {F, W}, {-1, -1}, 1},
        {"own A keeps its place", 1, {"file-a", W}, {"file-a", W}, {0, -1}, 1},
        {"own A and C: C is appended", 1, {"file-a", F, "recording-3"}, {"file-a", W, "recording-3"}, {0, -1, 2}, 2},
        {"own B in a four-source preset", 5, {F, "handoff-x-1"}, {F, "handoff-x-1", F, W}, {-1, 1, -1, -1}, 3},
        {"an empty source is not own", 1, {"", "file-b", "", "file-d"}, {F, "file-b", "file-d"}, {-1, 1, 3}, 2},
    };
    for (const auto& c : cases) {
        PluginCore core(48000.0);
        std::vector<SoundRef> held;
        for (std::size_t i = 0; i < c.before.size(); ++i) {
            held.push_back(c.before[i].empty() ? nullptr : testing::shareSine(c.before[i]));
            core.setSourceSound(static_cast<uint32_t>(i), held.back());
        }
        core.setStateValue("patch", patchStateOf(c.before).c_str());
        ASSERT_TRUE(core.loadFactoryProgram(c.program)) << c.what;

        const Json patch = decodedRecord(core.stateValue("patch"))["patch"];
        ASSERT_EQ(patch["sources"].size(), c.after.size()) << c.what;
        EXPECT_EQ(patch["transitions"].size(), c.transitions) << c.what;
        const Json before = patchOfState(patchStateOf(c.before));
        for (std::size_t i = 0; i < c.after.size(); ++i) {
            EXPECT_EQ(patch["sources"][i]["sample"]["id"], c.after[i]) << c.what << " source " << i;
            const int from = c.ownFrom[i];
            if (from >= 0) {
                EXPECT_EQ(patch["sources"][i], before["sources"][from]) << c.what << ": region, loop, gain and pitch";
                EXPECT_EQ(core.sourceSound(static_cast<uint32_t>(i)), held[static_cast<std::size_t>(from)]) << c.what;
            } else {
                EXPECT_EQ(core.sourceSound(static_cast<uint32_t>(i)), builtInSound(c.after[i])) << c.what;
            }
        }
        for (std::size_t i = c.after.size(); i < SLOT_COUNT; ++i) EXPECT_FALSE(core.sourceSound(static_cast<uint32_t>(i))) << c.what;
        EXPECT_EQ(base64DecodeText(core.stateValue("settings")), patchSettingsText(patch)) << c.what;
    }
}

TEST(FactoryPrograms, WithoutAStoredPatchOwnSoundsInSlotsStay) {
    PluginCore core(48000.0);
    const SoundRef own = testing::shareSine("file-x");
    core.setSourceSound(2, own);
    ASSERT_TRUE(core.loadFactoryProgram(1));
    EXPECT_EQ(core.sourceSound(2), own);
    EXPECT_EQ(slotId(core, 0), "sound-preset-feel-the-sunrise");
    EXPECT_EQ(decodedRecord(core.stateValue("patch"))["patch"]["sources"].size(), 3u);
}

TEST(FactoryPrograms, AnUnknownProgramChangesNothing) {
    PluginCore core(48000.0);
    core.setStateValue("patch", "cGF0Y2g=");
    core.setParameterValue(ParamMorph, 0.25f);
    EXPECT_FALSE(core.loadFactoryProgram(16));
    EXPECT_EQ(core.stateValue("patch"), "cGF0Y2g=");
    EXPECT_EQ(core.parameterValue(ParamMorph), 0.25f);
    EXPECT_FALSE(core.sourceSound(0));
}

// Plays blocks of 512 with note 60 held from the first frame, as the offline render does.
std::vector<float> playHeldNote(PluginCore& core, std::size_t frames, bool countAllocations) {
    std::vector<float> left(frames), inLeft(512), inRight(512), outLeft(512), outRight(512);
    const uint8_t noteOn[3] = {0x90, 60, 127};
    if (countAllocations) testing::countAllocationsOnThisThread(true);
    for (std::size_t done = 0; done < frames; done += 512) {
        const auto n = static_cast<uint32_t>(std::min<std::size_t>(512, frames - done));
        core.beginBlock(120.0, true, true, n);
        if (done == 0) core.addMidiMessage(0, 3, noteOn, n);
        core.finishBlock(inLeft.data(), inRight.data(), outLeft.data(), outRight.data(), n);
        std::copy(outLeft.begin(), outLeft.begin() + n, left.begin() + static_cast<std::ptrdiff_t>(done));
    }
    if (countAllocations) testing::countAllocationsOnThisThread(false);
    return left;
}

TEST(FactoryPrograms, AProgramChangeTakesEffectWholeAtTheNextBlock) {
    PluginCore core(48000.0);
    std::vector<float> inputs(512), outLeft(512), outRight(512);
    for (int block = 0; block < 3; ++block) {  // no sound and no note yet
        core.beginBlock(120.0, true, true, 512);
        core.finishBlock(inputs.data(), inputs.data(), outLeft.data(), outRight.data(), 512);
    }
    for (float v : outLeft) ASSERT_EQ(v, 0.0f);

    ASSERT_TRUE(core.loadFactoryProgram(1));  // "Two Voices", between two blocks
    const std::size_t frames = 48000;
    const testing::AllocationCounts before = testing::countedAllocations();
    const std::vector<float> live = playHeldNote(core, frames, true);
    const testing::AllocationCounts after = testing::countedAllocations();
    EXPECT_EQ(after.allocations, before.allocations);
    EXPECT_EQ(after.frees, before.frees);

    // the same settings, sounds and parameters given as states to a fresh instance play the same
    PluginCore reference(48000.0);
    reference.setStateValue("settings", core.stateValue("settings").c_str());
    for (uint32_t slot = 0; slot < SLOT_COUNT; ++slot) reference.setSourceSound(slot, core.sourceSound(slot));
    for (uint32_t p = 0; p < PARAM_COUNT; ++p) reference.setParameterValue(p, core.parameterValue(p));
    const std::vector<float> expected = playHeldNote(reference, frames, false);
    double peak = 0.0, difference = 0.0;
    for (std::size_t i = 0; i < frames; ++i) {
        peak = std::max(peak, static_cast<double>(std::fabs(expected[i])));
        difference = std::max(difference, static_cast<double>(std::fabs(expected[i] - live[i])));
    }
    EXPECT_GT(peak, 0.05);
    EXPECT_LT(difference, 1e-6);
}

}  // namespace
}  // namespace tolvane
