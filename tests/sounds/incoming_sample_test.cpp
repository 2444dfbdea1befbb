#include "sounds/incoming_sample.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sounds/base64.hpp"

namespace tolvane {
namespace {

std::string floatsBase64(const std::vector<float>& samples) { return base64Encode(samples.data(), samples.size() * 4); }

const std::string NAME = base64Encode(std::string("Pad"));

TEST(IncomingSample, AssemblesAStereoSoundFromParts) {
    IncomingSample incoming;
    incoming.beginIncomingSample("3|file-x|44100|2|3|" + NAME, false);
    ASSERT_TRUE(incoming.active);
    EXPECT_EQ(incoming.left.capacity(), 3u);
    EXPECT_EQ(incoming.right.capacity(), 3u);
    incoming.appendIncomingSample(floatsBase64({1.0f, 2.0f}));
    incoming.appendIncomingSample(floatsBase64({3.0f, 4.0f}));
    incoming.appendIncomingSample(floatsBase64({5.0f, 6.0f}));
    const auto finished = incoming.finishIncomingSample();
    ASSERT_TRUE(finished.has_value());
    EXPECT_EQ(finished->slot, 3);
    EXPECT_FALSE(finished->forPreset);
    EXPECT_EQ(finished->sound.id, "file-x");
    EXPECT_EQ(finished->sound.name, "Pad");
    EXPECT_EQ(finished->sound.sampleRate, 44100.0);
    EXPECT_EQ(finished->sound.left, (std::vector<float>{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(finished->sound.right, (std::vector<float>{4.0f, 5.0f, 6.0f}));
    EXPECT_FALSE(incoming.active);
    EXPECT_TRUE(incoming.id.empty());
}

TEST(IncomingSample, PresetTransferHasNoSlotField) {
    IncomingSample incoming;
    incoming.beginIncomingSample("sound-preset-x|48000|1|1|" + NAME, true);
    ASSERT_TRUE(incoming.active);
    EXPECT_EQ(incoming.slot, -1);
    incoming.appendIncomingSample(floatsBase64({0.5f}));
    const auto finished = incoming.finishIncomingSample();
    ASSERT_TRUE(finished.has_value());
    EXPECT_TRUE(finished->forPreset);
    EXPECT_EQ(finished->slot, -1);
    EXPECT_EQ(finished->sound.id, "sound-preset-x");
    EXPECT_TRUE(finished->sound.right.empty());
}

struct BeginCase {
    const char* what;
    std::string argument;
    bool active;
    int slot;
    int channels;
    uint64_t frames;
};

TEST(IncomingSample, BeginReadsFieldsLikeTheCLibrary) {
    const std::vector<BeginCase> cases = {
        {"plain", "1|id|48000|1|10|", true, 1, 1, 10},
        {"slot without digits", "x|id|48000|1|10|", true, 0, 1, 10},
        {"negative slot is kept for the caller", "-1|id|48000|1|10|", true, -1, 1, 10},
        {"channels other than 2", "1|id|48000|3|10|", true, 1, 1, 10},
        {"channels 2 with a blank", "1|id|48000|2 |10|", true, 1, 1, 10},
        {"frames 0", "1|id|48000|2|0|", true, 1, 2, 0},
        {"frames at the limit", "1|id|48000|1|23040000|", true, 1, 1, 23040000},
        {"frames above the limit", "1|id|48000|1|23040001|", false, 0, 1, 0},
        {"negative frames", "1|id|48000|1|-5|", false, 0, 1, 0},
        {"frames field without its bar", "1|id|48000|1|10", false, 0, 1, 0},
        {"missing field", "1|id|48000|1", false, 0, 1, 0},
        {"empty", "", false, 0, 1, 0},
    };
    for (const auto& c : cases) {
        IncomingSample incoming;
        incoming.beginIncomingSample(c.argument, false);
        EXPECT_EQ(incoming.active, c.active) << c.what;
        EXPECT_EQ(incoming.slot, c.slot) << c.what;
        EXPECT_EQ(incoming.channels, c.channels) << c.what;
        EXPECT_EQ(incoming.frames, c.frames) << c.what;
    }
}

TEST(IncomingSample, NameEndsAtTheLineEnd) {
    IncomingSample incoming;
    incoming.beginIncomingSample("0|id|48000|1|1|" + NAME + "\nZZZZ", false);
    EXPECT_EQ(incoming.name, "Pad");
}

struct FinishCase {
    const char* what;
    std::string begin;
    std::vector<std::string> parts;
    bool finished;
};

TEST(IncomingSample, FinishDropsWrongSizesAndRates) {
    const std::string one = floatsBase64({1.0f});
    const std::string two = floatsBase64({1.0f, 2.0f});
    const std::vector<FinishCase> cases = {
        {"exact", "0|id|48000|1|2|", {two}, true},
        {"byte short", "0|id|48000|1|2|", {one}, false},
        {"byte over", "0|id|48000|1|2|", {two, one}, false},
        {"over and then nothing more still fails", "0|id|48000|1|1|", {two}, false},
        {"stereo needs both channels", "0|id|48000|2|2|", {two}, false},
        {"zero frames", "0|id|48000|1|0|", {}, true},
        {"rate 8000", "0|id|8000|1|1|", {one}, true},
        {"rate 384000", "0|id|384000|1|1|", {one}, true},
        {"rate 7999", "0|id|7999|1|1|", {one}, false},
        {"rate 384001", "0|id|384001|1|1|", {one}, false},
        {"rate not a number", "0|id|nan|1|1|", {one}, false},
        {"never began", "0|id|48000|1|99999999999|", {one}, false},
    };
    for (const auto& c : cases) {
        IncomingSample incoming;
        incoming.beginIncomingSample(c.begin, false);
        for (const auto& part : c.parts) incoming.appendIncomingSample(part);
        EXPECT_EQ(incoming.finishIncomingSample().has_value(), c.finished) << c.what;
        EXPECT_FALSE(incoming.active) << c.what;
        EXPECT_TRUE(incoming.left.empty() && incoming.right.empty()) << c.what;
    }
}

TEST(IncomingSample, PartsLandInPlaceAndTheSoundTakesThemOver) {
    // Parts of any byte count, a float split across two parts and one across the channels,
    // the last part padded: nothing already received is moved, and the finished sound keeps
    // the very buffers the parts were written into.
    const std::vector<float> samples = {1.5f, -2.0f, 3.25f, 4.0f, -5.5f, 6.0f};
    const std::vector<std::size_t> cuts = {0, 5, 9, 14, 24};
    const auto* bytes = reinterpret_cast<const uint8_t*>(samples.data());
    IncomingSample incoming;
    incoming.beginIncomingSample("2|file-x|48000|2|3|", false);
    const float* left = incoming.left.data();
    const float* right = incoming.right.data();
    for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
        incoming.appendIncomingSample(base64Encode(bytes + cuts[k], cuts[k + 1] - cuts[k]));
        EXPECT_EQ(incoming.left.data(), left) << "after part " << k;
        EXPECT_EQ(incoming.right.data(), right) << "after part " << k;
    }
    auto finished = incoming.finishIncomingSample();
    ASSERT_TRUE(finished.has_value());
    EXPECT_EQ(finished->sound.left, (std::vector<float>{1.5f, -2.0f, 3.25f}));
    EXPECT_EQ(finished->sound.right, (std::vector<float>{4.0f, -5.5f, 6.0f}));
    EXPECT_EQ(finished->sound.left.data(), left);
    EXPECT_EQ(finished->sound.right.data(), right);
}

TEST(IncomingSample, ANewBeginDiscardsAnUnfinishedTransfer) {
    IncomingSample incoming;
    incoming.beginIncomingSample("0|first|48000|1|2|", false);
    incoming.appendIncomingSample(floatsBase64({1.0f}));
    incoming.beginIncomingSample("1|second|48000|1|1|", false);
    incoming.appendIncomingSample(floatsBase64({7.0f}));
    const auto finished = incoming.finishIncomingSample();
    ASSERT_TRUE(finished.has_value());
    EXPECT_EQ(finished->sound.id, "second");
    EXPECT_EQ(finished->sound.left, (std::vector<float>{7.0f}));
}

TEST(IncomingSample, EndWithoutBeginGivesNothing) {
    IncomingSample incoming;
    incoming.appendIncomingSample(floatsBase64({1.0f}));
    EXPECT_FALSE(incoming.finishIncomingSample().has_value());
}

}  // namespace
}  // namespace tolvane
