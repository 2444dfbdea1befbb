/*
 * Checks the text form of a sound in both directions. writeSoundState gives lines for id, base64
 * name, rate, channel count and base64 samples per channel, and writeSoundStateInPieces hands the
 * same text to a callback bit by bit. readSoundState takes such text back, and the tests feed it
 * both written texts and hand-made ones. A refused text shows as a sound with an empty id, so the
 * acceptance checks rest on that field.
 */
#include "sounds/sound_state.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <locale>
#include <stdexcept>
#include <string>
#include <vector>

#include "sounds/base64.hpp"

namespace tolvane {
namespace {

// Keeps empty lines, also the one after a final line feed: "a\n" gives "a" and "", and an empty
// text gives one empty line. The line counts below rely on this.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return lines;
        start = end + 1;
    }
}

// Encodes the floats as they lie in memory, 4 bytes each, so the result matches the stored
// little-endian form on a little-endian machine.
std::string floatsBase64(const std::vector<float>& samples) { return base64Encode(samples.data(), samples.size() * 4); }

SoundData stereoSound() {
    SoundData sound;
    sound.id = "file-abc-123456";
    sound.name = "Bäss loop";
    sound.left = {0.25f, -1.0f};
    sound.right = {0.5f, 1e-20f};
    sound.sampleRate = 44100.0;
    return sound;
}

TEST(SoundState, StereoSoundGivesSixLines) {
    const std::string text = writeSoundState(stereoSound());
    const std::vector<std::string> lines = linesOf(text);
    // Exactly six also proves that stereo text has no final line feed, since linesOf would then
    // return a seventh, empty line.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "file-abc-123456");
    EXPECT_EQ(base64DecodeText(lines[1]), "Bäss loop");
    EXPECT_EQ(lines[2], "44100");
    EXPECT_EQ(lines[3], "2");
    // Two samples of 4 bytes each per channel.
    EXPECT_EQ(base64Decode(lines[4]).size(), 8u);
    EXPECT_EQ(base64Decode(lines[5]).size(), 8u);
    // Little-endian float bytes: 0.25f is 0x3E800000.
    EXPECT_EQ(base64Decode(lines[4])[3], 0x3E);
}

TEST(SoundState, MonoSoundEndsWithALineFeedAfterTheSamples) {
    SoundData sound = stereoSound();
    sound.right.clear();
    const std::string text = writeSoundState(sound);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(linesOf(text)[3], "1");
}

TEST(SoundState, NoSamplesGiveTheEmptyText) {
    SoundData sound = stereoSound();
    sound.left.clear();
    sound.right.clear();
    EXPECT_EQ(writeSoundState(sound), "");
    EXPECT_EQ(writeSoundState(SoundRef()), "");
}

TEST(SoundState, PiecesJoinIntoTheWholeTextAndStopWhenRefused) {
    // several pieces per channel, the last one ending in padding
    SoundData sound = stereoSound();
    // 30001 floats are 120004 bytes, one more than a multiple of 3, so the base64 ends in "==". It
    // is 160008 characters long, which needs at least three pieces of up to 65536.
    sound.left.resize(30001);
    sound.right.resize(30001);
    for (std::size_t i = 0; i < sound.left.size(); ++i) {
        sound.left[i] = static_cast<float>(i) * 1e-5f - 0.15f;
        sound.right[i] = -static_cast<float>(i % 977) * 1e-3f;
    }
    const std::string expected = "file-abc-123456\n" + base64Encode(std::string("Bäss loop")) + "\n44100\n2\n" +
                                 floatsBase64(sound.left) + "\n" + floatsBase64(sound.right);
    std::string joined;
    std::size_t pieces = 0, longest = 0;
    EXPECT_TRUE(writeSoundStateInPieces(sound, [&](std::string_view piece) {
        joined += piece;
        longest = std::max(longest, piece.size());
        // Counts the piece and is true each time, so the writer carries on to the end.
        return ++pieces > 0;
    }));
    EXPECT_EQ(joined, expected);
    EXPECT_EQ(writeSoundState(sound), expected);
    EXPECT_GT(pieces, 6u);
    EXPECT_LE(longest, 65536u);

    std::size_t calls = 0;
    // The callback accepts pieces 1 and 2 and refuses the third. The writer must then return false
    // and not call again, which leaves the count at 3.
    EXPECT_FALSE(writeSoundStateInPieces(sound, [&](std::string_view) { return ++calls < 3; }));
    EXPECT_EQ(calls, 3u);
}

TEST(SoundState, RateKeepsSixSignificantDigitsWhateverTheLocale) {
    // With a null name setlocale only asks for the current setting. The answer is copied because a
    // later setlocale call may overwrite its buffer.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    const std::locale savedGlobal;
    try {
        // Setting a named global locale changes the C locale too, so both stream and printf
        // formatting would write a decimal comma if they followed it.
        std::locale::global(std::locale("de_DE.UTF-8"));  // stays classic when not installed
    } catch (const std::runtime_error&) {
    }
    struct RateCase {
        double rate;
        const char* text;
    };
    // 22050.25 has seven digits and lies exactly halfway, so rounding to six goes to the even
    // digit and gives 22050.2.
    for (const RateCase& c : {RateCase{44100.4, "44100.4"}, RateCase{48000.0, "48000"},
                              RateCase{22050.25, "22050.2"}, RateCase{192000.0, "192000"},
                              RateCase{96000.5, "96000.5"}}) {
        SoundData sound = stereoSound();
        sound.sampleRate = c.rate;
        EXPECT_EQ(linesOf(writeSoundState(sound))[2], c.text);
    }
    std::locale::global(savedGlobal);
    // Restored last, because setting the global C++ locale can itself change the C locale.
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(SoundState, RoundTripsAStereoSound) {
    const SoundData sound = stereoSound();
    const SoundData read = readSoundState(writeSoundState(sound));
    EXPECT_EQ(read.id, sound.id);
    EXPECT_EQ(read.name, sound.name);
    EXPECT_EQ(read.sampleRate, sound.sampleRate);
    // Exact comparison is right here: samples travel as raw float bytes, so even 1e-20 must come
    // back unchanged.
    EXPECT_EQ(read.left, sound.left);
    EXPECT_EQ(read.right, sound.right);
}

TEST(SoundState, IdsTheEditorTextsCannotCarryAreReplacedAndTheSoundKept) {
    // The slot id list joins ids with "|" and window texts use tabs and line feeds.
    for (const std::string id : {"file-a|b", "file-a\tb", "|", "a|b|c|d|e|f|g|h|i"}) {
        SoundData sound = stereoSound();
        sound.id = id;
        const SoundData read = readSoundState(writeSoundState(sound));
        EXPECT_NE(read.id, id);
        EXPECT_TRUE(isCarriableSoundId(read.id)) << read.id;
        // rfind with position 0 can match only at the start, so this tests for the prefix "file-".
        EXPECT_EQ(read.id.rfind("file-", 0), 0u) << read.id;
        EXPECT_EQ(read.name, sound.name);
        EXPECT_EQ(read.left, sound.left);
        EXPECT_EQ(read.right, sound.right);
    }
    // the same stored id is replaced alike at every load; different ones differently
    EXPECT_EQ(replacementSoundId("file-a|b"), replacementSoundId("file-a|b"));
    EXPECT_NE(replacementSoundId("file-a|b"), replacementSoundId("file-a\tb"));
    EXPECT_EQ(readSoundState(writeSoundState(stereoSound())).id, stereoSound().id);  // good ids stay
}

struct ReadCase {
    const char* what;
    std::string text;
    bool accepted;
    std::size_t leftFrames;
    std::size_t rightFrames;
};

TEST(SoundState, AcceptanceRules) {
    const std::string one = floatsBase64({1.0f});
    const std::string two = floatsBase64({1.0f, 2.0f});
    const std::vector<ReadCase> cases = {
        {"mono", "id\nbmFtZQ==\n48000\n1\n" + two + "\n", true, 2, 0},
        {"mono without line 6", "id\nbmFtZQ==\n48000\n1\n" + two, true, 2, 0},
        {"stereo", "id\n\n48000\n2\n" + two + "\n" + two, true, 2, 2},
        {"line 4 is 2 but line 6 missing", "id\n\n48000\n2\n" + two, true, 2, 0},
        {"line 4 other than 2 ignores line 6", "id\n\n48000\n2 \n" + two + "\n" + one, true, 2, 0},
        {"right byte count differs", "id\n\n48000\n2\n" + two + "\n" + one, false, 0, 0},
        {"trailing bytes dropped", "id\n\n48000\n1\n" + base64Encode(std::string(9, 'a')), true, 2, 0},
        {"rate 8000", "id\n\n8000\n1\n" + one, true, 1, 0},
        {"rate 384000", "id\n\n384000\n1\n" + one, true, 1, 0},
        {"rate 7999", "id\n\n7999\n1\n" + one, false, 0, 0},
        {"rate 384001", "id\n\n384001\n1\n" + one, false, 0, 0},
        {"rate with text after it", "id\n\n44100Hz\n1\n" + one, true, 1, 0},
        {"rate missing", "id\n\n\n1\n" + one, false, 0, 0},
        {"rate not a number", "id\n\nnan\n1\n" + one, false, 0, 0},
        {"four lines", "id\n\n48000\n1\n", false, 0, 0},
        {"empty text", "", false, 0, 0},
        {"empty samples line", "id\n\n48000\n1\n\n", true, 0, 0},
    };
    for (const auto& c : cases) {
        const SoundData read = readSoundState(c.text);
        // The accepted cases all carry the id "id", so an empty id can only mean refusal.
        const bool accepted = !read.id.empty();
        EXPECT_EQ(accepted, c.accepted) << c.what;
        EXPECT_EQ(read.left.size(), c.leftFrames) << c.what;
        EXPECT_EQ(read.right.size(), c.rightFrames) << c.what;
        if (!c.accepted) {
            // A refusal leaves the rate at 48000 instead of the rejected value.
            EXPECT_EQ(read.sampleRate, 48000.0) << c.what;
        }
    }
}

TEST(SoundState, CarriageReturnsInsideBase64AreSkipped) {
    const std::string two = floatsBase64({1.0f, 2.0f});
    // Each carriage return stays on its line after the split at line feeds. The base64 lines skip
    // it, the rate is read up to it as with "44100Hz", and "1\r" is still not 2, so the sound is
    // mono.
    const SoundData read = readSoundState("id\nbmFtZQ==\r\n48000\r\n1\r\n" + two + "\r\n");
    EXPECT_EQ(read.name, "name");
    EXPECT_EQ(read.left, (std::vector<float>{1.0f, 2.0f}));
}

}  // namespace
}  // namespace tolvane
