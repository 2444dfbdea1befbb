// tolvane-render run as a program: what it writes, its messages and its exit codes.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "sounds/wav_reader.hpp"
#include "sounds/wav_writer.hpp"

namespace tolvane {
namespace {

namespace fs = std::filesystem;

struct ToolRun {
    int status = -1;
    std::string output;  // standard output and error together
};

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

class RenderTool : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("tolvane-render-tool-" + std::to_string(::getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    ToolRun run(const std::string& arguments) {
        ToolRun result;
        const std::string command = quoted(TOLVANE_RENDER_TOOL) + " " + arguments + " 2>&1";
        FILE* pipe = ::popen(command.c_str(), "r");
        if (pipe == nullptr) return result;
        std::array<char, 4096> buffer{};
        std::size_t got = 0;
        while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) result.output.append(buffer.data(), got);
        const int status = ::pclose(pipe);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return result;
    }

    std::string path(const std::string& name) const { return (folder / name).string(); }

    void writeText(const std::string& name, const std::string& text) const { std::ofstream(path(name)) << text; }

    fs::path folder;
};

TEST_F(RenderTool, RendersAPresetForItsWholeLength) {
    const ToolRun r = run("--preset 'Voice to Loop' -o " + quoted(path("voice.wav")));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("16.000 s"), std::string::npos) << r.output;
    SoundData sound;
    ASSERT_TRUE(readWavFile(path("voice.wav"), sound));
    EXPECT_EQ(sound.frames(), 768000u);  // 8 bars at 120 bpm, 48 kHz
    EXPECT_TRUE(sound.stereo());
}

TEST_F(RenderTool, LengthTempoAndRateOptions) {
    const struct { const char* options; std::size_t frames; double rate; } cases[] = {
        {"--beats 16", 384000, 48000}, {"--bars 1 --bpm 60", 192000, 48000}, {"--beats 2 --rate 44100", 44100, 44100}};
    for (const auto& c : cases) {
        const ToolRun r = run("--preset 'Two Voices' " + std::string(c.options) + " -o " + quoted(path("x.wav")));
        ASSERT_EQ(r.status, 0) << c.options << "\n" << r.output;
        SoundData sound;
        ASSERT_TRUE(readWavFile(path("x.wav"), sound));
        EXPECT_EQ(sound.frames(), c.frames) << c.options;
        EXPECT_EQ(sound.sampleRate, c.rate) << c.options;
    }
}

TEST_F(RenderTool, PatchAndSettingsWithOwnSounds) {
    std::vector<float> tone(4800);
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = 0.5f * static_cast<float>(std::sin(0.05 * i));
    const std::vector<uint8_t> wav = encodeWav(tone, tone, 48000.0);
    std::ofstream(path("tone.wav"), std::ios::binary).write(reinterpret_cast<const char*>(wav.data()), wav.size());
    writeText("patch.json", R"({"patch":{"lengthUnit":1,"sources":[{"sample":{"id":"file-x","name":"Mine"}},{}],
                               "transitions":[{"length":2}]},"presetName":"Mine"})");
    writeText("settings.txt", "param lengthUnit 1\nsource 0 1 1 1 0\nsource 0 1 1 1 0\ntransition 3 1");

    ToolRun r = run("--patch " + quoted(path("patch.json")) + " --sound a=" + quoted(path("tone.wav")) + " -o " + quoted(path("p.wav")));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("2.000 s"), std::string::npos) << r.output;
    r = run("--patch " + quoted(path("patch.json")) + " --sound B=" + quoted(path("tone.wav")) + " -o " + quoted(path("p.wav")));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("not built in"), std::string::npos) << r.output;  // source A stays silent
    r = run("--settings " + quoted(path("settings.txt")) + " --sound B=" + quoted(path("tone.wav")) + " -o " + quoted(path("s.wav")));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("3.000 s"), std::string::npos) << r.output;
}

// Four bytes of a number, least significant first, as WAV headers hold them.
std::string bytesOf(uint32_t value) {
    std::string bytes;
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>((value >> shift) & 0xFF));
    return bytes;
}

TEST_F(RenderTool, ClearMessagesAndExitCodes) {
    writeText("broken.json", "{ not json");
    writeText("bad.wav", "RIFF");
    writeText("two.txt", "source 0 1 1 1 0\nsource 0 1 1 1 0");
    // 601 seconds of 16-bit mono at 8 kHz, written sparse past its header
    const uint32_t longBytes = 601u * 8000u * 2u;
    std::string head = std::string("RIFF") + bytesOf(36 + longBytes) + "WAVEfmt " + bytesOf(16) + std::string("\x01\x00\x01\x00", 4) +
                       bytesOf(8000) + bytesOf(16000) + std::string("\x02\x00\x10\x00", 4) + "data" + bytesOf(longBytes);
    std::ofstream(path("long.wav"), std::ios::binary) << head;
    fs::resize_file(path("long.wav"), head.size() + longBytes);
    const std::string out = " -o " + quoted(path("out.wav"));
    const struct { std::string arguments; int status; const char* message; } cases[] = {
        {"", 2, "give one of --preset, --patch or --settings"},
        {"--preset 'Two Voices'", 2, "-o OUT.wav"},
        {"--preset 'Two Voices' --patch x.json" + out, 2, "only one of"},
        {"--preset 'Two Voices' --beats 0" + out, 2, "--beats takes a number above 0"},
        {"--preset 'Two Voices' --beats 4 --bars 1" + out, 2, "only one of --beats and --bars"},
        {"--preset 'Two Voices' --sound I=x.wav" + out, 2, "letter from A to H"},
        {"--preset 'Two Voices' --bpm 5" + out, 2, "--bpm takes"},
        {"--preset 'Two Voices' --rate 1000" + out, 2, "--rate takes"},
        {"--preset 'Two Voices' --loud" + out, 2, "unknown option '--loud'"},
        {"--preset 'No Such'" + out, 1, "unknown preset 'No Such'; the factory presets are:\n  Voice to Loop\n  Two Voices"},
        {"--patch " + quoted(path("missing.json")) + out, 1, "cannot read"},
        {"--patch " + quoted(path("broken.json")) + out, 1, "is not a patch"},
        {"--preset 'Two Voices' --sound A=" + quoted(path("missing.wav")) + out, 1, "cannot read the sound"},
        {"--preset 'Two Voices' --sound A=" + quoted(path("bad.wav")) + out, 1, "not a WAV file"},
        {"--preset 'Two Voices' --sound C=" + quoted(path("bad.wav")) + out, 1, "the morph has 2 sources (A to B)"},
        {"--preset 'Two Voices' --sound B=" + quoted(path("long.wav")) + out, 1,
         "the sound is longer than 10 minutes, the longest Tolvane takes"},
        {"--settings " + quoted(path("two.txt")) + out, 1, "no source has a sound"},
        {"--preset 'Two Voices' --beats 1201" + out, 1, "the limit is 600 seconds"},
        {"--preset 'Two Voices' --bars 300 --bpm 119" + out, 1, "the limit is 600 seconds"},
        {"--preset 'Two Voices' -o " + quoted(path("no/such/folder/x.wav")), 1, "cannot write"},
    };
    for (const auto& c : cases) {
        const ToolRun r = run(c.arguments);
        EXPECT_EQ(r.status, c.status) << c.arguments << "\n" << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.arguments << "\n" << r.output;
    }
    EXPECT_FALSE(fs::exists(path("out.wav")));
    const ToolRun boundary = run("--preset 'Two Voices' --beats 1200 --rate 8000" + out);
    EXPECT_EQ(boundary.status, 0) << boundary.output;
}

TEST_F(RenderTool, HostileInputsEndWithOneClearLine) {
    fs::create_directories(path("folder.wav"));
    writeText("long-number.json", R"({"transitions":[{"length":")" + std::string(199996, '0') + R"(1000"}]})");
    writeText("deep.json", "{\"sources\":" + std::string(500000, '['));
    writeText("odd-sample.json", R"({"sources":[{"sample":{"id":7,"name":5}},{"sample":{"id":["x"]}}]})");
    writeText("odd-record.json", R"({"patch":{},"name":5,"presetName":[1]})");
    const std::string out = " -o " + quoted(path("out.wav"));
    const struct { std::string arguments; const char* message; } cases[] = {
        {"--preset 'Two Voices' --sound A=" + quoted(path("folder.wav")) + out, "it is a folder, not a file"},
        {"--settings " + quoted(path("folder.wav")) + out, "it is a folder, not a file"},
        {"--patch " + quoted(path("folder.wav")) + out, "it is a folder, not a file"},
        {"--patch " + quoted(path("long-number.json")) + out, "no source has a sound"},
        {"--patch " + quoted(path("deep.json")) + out, "nested more than 256 levels deep"},
        {"--patch " + quoted(path("odd-sample.json")) + out, "no source has a sound"},
        {"--patch " + quoted(path("odd-record.json")) + out, "no source has a sound"},
    };
    for (const auto& c : cases) {
        const ToolRun r = run(c.arguments);
        EXPECT_EQ(r.status, 1) << c.arguments << "\n" << r.output;
        // notes may come first; the problem is the last line and the only one that is not a note
        const std::size_t last = r.output.rfind("tolvane-render: ");
        ASSERT_NE(last, std::string::npos) << r.output;
        EXPECT_NE(r.output.find(c.message, last), std::string::npos) << c.arguments << "\n" << r.output;
        EXPECT_EQ(r.output.find('\n', last), r.output.size() - 1) << r.output;
        EXPECT_EQ(r.output.find("terminate"), std::string::npos) << r.output;
    }
}

TEST_F(RenderTool, SettingsInSecondsOnlyForLengthUnitOne) {
    // the engine's timeline counts seconds only when the unit is exactly 1
    std::vector<float> tone(4800, 0.25f);
    const std::vector<uint8_t> wav = encodeWav(tone, tone, 48000.0);
    std::ofstream(path("tone.wav"), std::ios::binary).write(reinterpret_cast<const char*>(wav.data()), wav.size());
    const struct { const char* unit; const char* length; } cases[] = {
        {"1", "3.000 s"}, {"0", "6.000 s"}, {"0.5", "6.000 s"}, {"0.99", "6.000 s"}};
    for (const auto& c : cases) {
        writeText("s.txt", std::string("param lengthUnit ") + c.unit + "\nsource 0 1 1 1 0\nsource 0 1 1 1 0\ntransition 3 0");
        const ToolRun r = run("--settings " + quoted(path("s.txt")) + " --sound A=" + quoted(path("tone.wav")) + " -o " +
                              quoted(path("s.wav")));
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_NE(r.output.find(c.length), std::string::npos) << c.unit << "\n" << r.output;
    }
}

TEST_F(RenderTool, ListsPresetsAndHelp) {
    ToolRun r = run("--list-presets");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output.rfind("Voice to Loop\tvoice\t", 0), 0u) << r.output;
    r = run("--help");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.output.find("usage: tolvane-render"), std::string::npos);
}

}  // namespace
}  // namespace tolvane
