#include "sounds/preset_sample_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sounds/data_files.hpp"
#include "temp_data_folder.hpp"

namespace tolvane {
namespace {

std::string fileText(const std::string& id) {
    const std::vector<uint8_t> bytes = readDataFile(presetSampleFileName(id));
    return std::string(bytes.begin(), bytes.end());
}

std::string floatBytes(const std::vector<float>& samples) {
    return std::string(reinterpret_cast<const char*>(samples.data()), samples.size() * 4);
}

SoundData monoSound(const std::string& id) {
    SoundData sound;
    sound.id = id;
    sound.name = "Kick";
    sound.left = {0.5f, -0.5f, 0.25f};
    sound.sampleRate = 48000.0;
    return sound;
}

TEST(PresetSampleFile, IdRules) {
    const std::string hundred(100, 'a');
    struct IdCase {
        std::string id;
        bool valid;
    };
    for (const IdCase& c : {IdCase{"file-lx3k-ab12cd", true}, IdCase{"A_z-09", true}, IdCase{hundred, true},
                            IdCase{hundred + "a", false}, IdCase{"", false}, IdCase{"a.b", false},
                            IdCase{"a b", false}, IdCase{"a/b", false}, IdCase{"..", false},
                            IdCase{"caf\xc3\xa9", false}, IdCase{std::string("a\0b", 3), false}}) {
        EXPECT_EQ(isPresetSampleId(c.id), c.valid) << c.id;
    }
}

TEST(PresetSampleFile, WritesTheDocumentedLayout) {
    TempDataFolder folder;
    SoundData sound = monoSound("kick");
    sound.right = {1.0f, 2.0f, 3.0f};
    ASSERT_TRUE(writePresetSampleFile(sound));
    const std::string expected =
        "SDS1\n48000\n2\n3\nS2ljaw==\n" + floatBytes(sound.left) + floatBytes(sound.right);
    EXPECT_EQ(fileText("kick"), expected);
    EXPECT_TRUE(std::filesystem::exists(folder.dataFolder() / "preset-sample-kick.bin"));
}

TEST(PresetSampleFile, RoundTripsMonoAndStereo) {
    TempDataFolder folder;
    SoundData mono = monoSound("mono");
    mono.name = "";
    SoundData stereo = monoSound("stereo");
    stereo.right = {0.1f, 0.2f, 0.3f};
    for (const SoundData& sound : {mono, stereo}) {
        ASSERT_TRUE(writePresetSampleFile(sound)) << sound.id;
        SoundData read;
        ASSERT_TRUE(readPresetSampleFile(sound.id, read)) << sound.id;
        EXPECT_EQ(read.id, sound.id);
        EXPECT_EQ(read.name, sound.name);
        EXPECT_EQ(read.sampleRate, sound.sampleRate);
        EXPECT_EQ(read.left, sound.left);
        EXPECT_EQ(read.right, sound.right);
    }
}

TEST(PresetSampleFile, RateIsRoundedHalfAwayFromZero) {
    TempDataFolder folder;
    struct RateCase {
        double rate;
        const char* line;
    };
    for (const RateCase& c : {RateCase{44100.4, "44100"}, RateCase{44100.5, "44101"}, RateCase{8000.0, "8000"}}) {
        SoundData sound = monoSound("rate");
        sound.sampleRate = c.rate;
        ASSERT_TRUE(writePresetSampleFile(sound));
        EXPECT_EQ(fileText("rate").substr(5, std::string(c.line).size() + 1), std::string(c.line) + "\n");
    }
}

TEST(PresetSampleFile, InvalidIdsAndEmptySoundsWriteNothing) {
    TempDataFolder folder;
    for (const std::string& id : {std::string(101, 'a'), std::string("a.b"), std::string("a b"), std::string()}) {
        EXPECT_FALSE(writePresetSampleFile(monoSound(id))) << id;
        SoundData read;
        EXPECT_FALSE(readPresetSampleFile(id, read)) << id;
    }
    SoundData empty = monoSound("empty");
    empty.left.clear();
    EXPECT_FALSE(writePresetSampleFile(empty));
    EXPECT_FALSE(std::filesystem::exists(folder.dataFolder() / "preset-sample-empty.bin"));
}

struct FileCase {
    const char* what;
    std::string content;
    bool readable;
};

TEST(PresetSampleFile, ReadsOnlyCompleteAcceptableFiles) {
    TempDataFolder folder;
    const std::string two = floatBytes({1.0f, 2.0f});
    const std::string four = floatBytes({1.0f, 2.0f, 3.0f, 4.0f});
    const std::vector<FileCase> cases = {
        {"mono", "SDS1\n48000\n1\n2\n\n" + two, true},
        {"stereo", "SDS1\n48000\n2\n2\nbmFtZQ==\n" + four, true},
        {"one byte more", "SDS1\n48000\n1\n2\n\n" + two + "x", false},
        {"one byte less", "SDS1\n48000\n1\n2\n\n" + two.substr(1), false},
        {"stereo header, mono data", "SDS1\n48000\n2\n2\n\n" + two, false},
        {"wrong magic", "SDS2\n48000\n1\n2\n\n" + two, false},
        {"magic with carriage return", "SDS1\r\n48000\n1\n2\n\n" + two, false},
        {"zero frames", "SDS1\n48000\n1\n0\n\n", false},
        {"frames not a number", "SDS1\n48000\n1\nabc\n\n" + two, false},
        {"negative frames", "SDS1\n48000\n1\n-2\n\n" + two, false},
        {"rate 7999", "SDS1\n7999\n1\n2\n\n" + two, false},
        {"rate 384001", "SDS1\n384001\n1\n2\n\n" + two, false},
        {"rate 8000", "SDS1\n8000\n1\n2\n\n" + two, true},
        {"rate 384000", "SDS1\n384000\n1\n2\n\n" + two, true},
        {"rate not a number", "SDS1\nfast\n1\n2\n\n" + two, false},
        {"header cut short", "SDS1\n48000\n1\n2", false},
        {"empty file", "", false},
        // Frame counts whose byte size wraps around 64 bits must not match a short file.
        {"frames x 4 wraps to 8", "SDS1\n48000\n1\n4611686018427387906\n\n" + floatBytes({1.0f, 2.0f}), false},
        {"frames x 8 wraps to 16", "SDS1\n48000\n2\n2305843009213693954\n\n" + four, false},
        {"frames beyond 64 bits", "SDS1\n48000\n1\n99999999999999999999999\n\n" + two, false},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(writeDataFile(presetSampleFileName("case"), c.content)) << c.what;
        SoundData read;
        EXPECT_EQ(readPresetSampleFile("case", read), c.readable) << c.what;
    }
}

TEST(PresetSampleFile, MissingFileIsNotRead) {
    TempDataFolder folder;
    SoundData read;
    EXPECT_FALSE(readPresetSampleFile("nothing-here", read));
}

}  // namespace
}  // namespace tolvane
