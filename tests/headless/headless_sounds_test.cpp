// Sounds both ways through tolvane-headless: transfers into slots, playing, fetches in parts,
// the 60-second cut, renders saved as clips and the handoff inbox.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "headless_support.hpp"
#include "sounds/wav_reader.hpp"

namespace tolvane::testing {
namespace {

namespace fs = std::filesystem;

// The home's folders, with the temporary folder standing in for the user's runtime folder too.
std::map<std::string, std::string> withRuntimeFolder(const HeadlessHome& home) {
    auto environment = home.environment();
    environment["XDG_RUNTIME_DIR"] = home.temporary.string();
    return environment;
}

struct SoundsTest : ::testing::Test {
    HeadlessHome home;
    HeadlessProcess process{{"--editor"}, withRuntimeFolder(home)};

    void greet() {
        process.command("page plugin hello");
        process.command("idle");
    }
    // Everything a list of idle ticks sends, by tick.
    std::vector<std::vector<PageCall>> fetch(const std::string& id, int ticks) {
        process.command("page plugin samplefetch " + id);
        std::vector<std::vector<PageCall>> out;
        for (int i = 0; i < ticks; ++i) out.push_back(process.command("idle").calls());
        return out;
    }
};

TEST_F(SoundsTest, ASoundSentInPartsLandsInItsSlotAndPlays) {
    greet();
    const std::vector<float> left = sineSamples(300000);
    sendSound(process, "0", "file-abc", 48000, left, left, "Drop | me\n");
    process.command("idle");
    EXPECT_FALSE(process.command("getstate source0").lines.at(0) == "state source0 ") << "slot 0 holds the sound";
    process.command("page plugin hello");
    EXPECT_EQ(process.command("idle").callsNamed("windowStart").at(0).text, "file-abc|||||||");

    process.command("midi 0 903c7f");
    process.command("run 48000");
    const fs::path captured = home.root / "out.wav";
    ASSERT_EQ(process.command("capture " + captured.string()).status, "ok");
    SoundData output;
    ASSERT_TRUE(readWavFile(captured.string(), output));
    ASSERT_EQ(output.left.size(), 48000u);
    double energy = 0.0;
    for (float v : output.left) energy += static_cast<double>(v) * v;
    EXPECT_GT(energy, 1.0) << "the note plays the sound";

    // the name, with its bar and line break, comes back whole in the head
    const auto ticks = fetch("file-abc", 1);
    ASSERT_FALSE(ticks[0].empty());
    EXPECT_EQ(ticks[0][0].name, "windowSampleHead");
    EXPECT_EQ(ticks[0][0].text, "file-abc|48000|2|300000|" + base64Encode(std::string("Drop | me\n")));
}

TEST_F(SoundsTest, ASoundLongerThanSixtySecondsIsCutWhenItLandsInASlot) {
    greet();
    const std::vector<float> left = sineSamples(61 * 8000, 8000, 220);
    sendSound(process, "1", "file-long", 8000, left, {}, "long");
    process.command("idle");
    const auto ticks = fetch("file-long", 1);
    EXPECT_EQ(ticks[0].at(0).text, "file-long|8000|1|480000|" + base64Encode(std::string("long")));
}

TEST_F(SoundsTest, AMillionStereoFramesGoOutInElevenPartsOverThreeTicks) {
    greet();
    const std::vector<float> left = sineSamples(1000000), right = sineSamples(1000000, 48000, 330);
    sendSound(process, "", "sound-preset-big", 48000, left, right, "Big");
    const auto ticks = fetch("sound-preset-big", 4);
    std::vector<int> parts;
    std::string bytes;
    for (const auto& tick : ticks) {
        int count = 0;
        for (const PageCall& call : tick)
            if (call.name == "windowSamplePart") {
                ++count;
                bytes += call.text;
            }
        parts.push_back(count);
    }
    EXPECT_EQ(parts, (std::vector<int>{4, 4, 3, 0}));
    EXPECT_EQ(ticks[2].back().name, "windowSampleDone");
    EXPECT_EQ(ticks[2].back().text, "sound-preset-big|ok");
    ASSERT_EQ(bytes.size(), 8000000u);
    EXPECT_EQ(0, std::memcmp(bytes.data(), left.data(), 4000000));
    EXPECT_EQ(0, std::memcmp(bytes.data() + 4000000, right.data(), 4000000));
}

TEST_F(SoundsTest, AnUnknownSoundIsReportedMissing) {
    greet();
    const auto ticks = fetch("file-none", 1);
    ASSERT_EQ(ticks[0].size(), 1u);
    EXPECT_EQ(ticks[0][0].name, "windowSampleDone");
    EXPECT_EQ(ticks[0][0].text, "file-none|missing");
}

TEST_F(SoundsTest, ARenderSavedTwiceGetsAFreeNameAndRefusedNamesGetNoReply) {
    greet();
    process.command("page plugin renderaudio save clip.wav|4");
    EXPECT_EQ(process.command("idle").callsNamed("windowSaved").at(0).text,
              "!The morph could not be rendered: give a source a sound first.");

    const std::vector<float> left = sineSamples(48000);
    sendSound(process, "0", "file-r", 48000, left, {}, "r");
    process.command("idle");
    const fs::path clips = home.documents / "Tolvane Clips";
    for (const char* expected : {"clip.wav", "clip 2.wav"}) {
        process.command("page plugin renderaudio save clip.wav|4");
        const auto saved = process.command("idle").callsNamed("windowSaved");
        ASSERT_EQ(saved.size(), 1u);
        EXPECT_EQ(saved[0].text, (clips / expected).string());
    }
    SoundData clip;
    ASSERT_TRUE(readWavFile((clips / "clip 2.wav").string(), clip));
    EXPECT_EQ(clip.left.size(), 96000u) << "4 beats at 120 bpm";

    for (const char* name : {"a:b.wav", "a/b.wav", "a?.wav", "a\\\\b.wav", "\"q\".wav", "<x>.wav", "s*.wav"}) {
        process.command(std::string("page plugin renderaudio save ") + name + "|4");
        EXPECT_TRUE(process.command("idle").calls().empty()) << name;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(clips), fs::directory_iterator()), 2);

    // a drag writes into the drag folder and hands the file to the platform's drag, silently
    process.command("page plugin renderaudio drag take|4");
    const Reply dragged = process.command("idle");
    EXPECT_TRUE(dragged.calls().empty());
    EXPECT_EQ(dragged.lines.at(0), "drag " + (home.temporary / "Tolvane Drag" / "take").string());
}

// Writes a handoff description (and optionally a WAV) with the given time stamp.
void writeHandoff(const fs::path& folder, const std::string& id, bool withWav) {
    std::ofstream(folder / (id + ".json")) << "{\"name\":\"" << id << "\"}";
    if (withWav) std::ofstream(folder / (id + "-1.wav")) << "RIFF";
}

TEST_F(SoundsTest, HandoffListingKeepsTheTwentyNewestOfTheLastSevenDays) {
    greet();
    const fs::path folder = home.data / "Quendal" / "Handoff";
    fs::create_directories(folder);
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch()).count();
    for (int i = 0; i < 25; ++i) writeHandoff(folder, "nim-" + std::to_string(now - 60000LL * (i + 1)), true);
    std::ofstream(folder / "abc-5-1.wav") << "RIFF";                                  // loose, from 1970
    std::ofstream(folder / ("abc-" + std::to_string(now) + "-1.wav")) << "RIFF";     // loose, just now
    std::ofstream(folder / "Abc-123.json") << "{}";                                    // not an id: left alone
    process.command("page plugin handofflist");
    const auto listed = process.command("idle").callsNamed("windowHandoffs");
    ASSERT_EQ(listed.size(), 1u);
    const std::vector<std::string> lines = splitText(listed[0].text, '\n');
    ASSERT_EQ(lines.size(), 21u) << "twenty lines and the empty text after the last LF";
    for (int i = 0; i < 20; ++i) {
        const std::string id = "nim-" + std::to_string(now - 60000LL * (i + 1));
        EXPECT_EQ(lines[static_cast<std::size_t>(i)], id + "\t" + base64Encode("{\"name\":\"" + id + "\"}"));
    }
    for (int i = 20; i < 25; ++i) {
        const std::string id = "nim-" + std::to_string(now - 60000LL * (i + 1));
        EXPECT_FALSE(fs::exists(folder / (id + ".json")));
        EXPECT_FALSE(fs::exists(folder / (id + "-1.wav")));
    }
    EXPECT_FALSE(fs::exists(folder / "abc-5-1.wav"));
    EXPECT_TRUE(fs::exists(folder / ("abc-" + std::to_string(now) + "-1.wav")));
    EXPECT_TRUE(fs::exists(folder / "Abc-123.json"));
}

TEST_F(SoundsTest, AHandoffOfEightDaysAgoIsDeletedEvenAlone) {
    greet();
    const fs::path folder = home.data / "Quendal" / "Handoff";
    fs::create_directories(folder);
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch()).count();
    const std::string id = "nim-" + std::to_string(now - 8LL * 86400000);
    writeHandoff(folder, id, true);
    process.command("page plugin handofflist");
    EXPECT_EQ(process.command("idle").callsNamed("windowHandoffs").at(0).text, "");
    EXPECT_FALSE(fs::exists(folder / (id + ".json")));
    EXPECT_FALSE(fs::exists(folder / (id + "-1.wav")));
}

// A handoff sound of 2 GB (sparse past its header: 32-bit float stereo at 48 kHz, over three
// hours) is refused from its header, and the page hears why.
TEST_F(SoundsTest, AHandoffSoundOverTenMinutesIsRefusedWithAWord) {
    greet();
    const fs::path folder = home.data / "Quendal" / "Handoff";
    fs::create_directories(folder);
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch()).count();
    const std::string id = "nim-" + std::to_string(now);
    writeHandoff(folder, id, false);
    const uint32_t dataBytes = 2000000000u;
    std::string head = "RIFF";
    const auto put32 = [&head](uint32_t v) { for (int s = 0; s < 32; s += 8) head.push_back(char((v >> s) & 0xFF)); };
    put32(36 + dataBytes);
    head += "WAVEfmt ";
    put32(16);
    head += std::string("\x03\x00\x02\x00", 4);
    put32(48000);
    put32(48000 * 8);
    head += std::string("\x08\x00\x20\x00", 4);
    head += "data";
    put32(dataBytes);
    const fs::path wav = folder / (id + "-1.wav");
    std::ofstream(wav, std::ios::binary) << head;
    fs::resize_file(wav, head.size() + dataBytes);

    const std::vector<std::vector<PageCall>> ticks = fetch("handoff-" + id + "-1", 1);
    std::vector<std::string> said;
    for (const PageCall& call : ticks.at(0)) said.push_back(call.name + " " + call.text);
    EXPECT_EQ(said, (std::vector<std::string>{
                        "windowSaved !The sound from Nimbrel was not taken: the sound is longer than 10 minutes, the "
                        "longest Tolvane takes.",
                        "windowSampleDone handoff-" + id + "-1|missing"}));
}

}  // namespace
}  // namespace tolvane::testing
