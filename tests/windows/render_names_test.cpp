// tolvane-render.exe started the way Windows starts programs (a UTF-16 command line) with sound,
// patch, settings and output files and a presets folder whose names are outside any code page:
// the render must be the very same as with plain names, and a missing file must be named readably.
#include "platform/windows_api.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/utf16_windows.hpp"
#include "sounds/wav_writer.hpp"
#include "tests/platform/windows/wine_test_support.hpp"

namespace tolvane {
namespace {

struct ToolRun {
    // Stays at this value when the tool could not be started, which matches neither the 0 nor the
    // 1 the tests expect.
    DWORD status = 0xffffffff;
    std::string output;  // standard output and error together, as the tool wrote them (UTF-8)
};

// Runs the tool with the arguments, each quoted (none here holds a quote or ends in "\").
ToolRun runTool(const std::vector<std::wstring>& arguments) {
    ToolRun run;
    std::wstring tool;
    if (!toWindowsPath(TOLVANE_RENDER_TOOL, tool)) return run;
    // The program is named only here, since CreateProcessW gets no application name. The quotes
    // keep a path with spaces in one piece.
    std::wstring commandLine = L"\"" + tool + L"\"";
    for (const std::wstring& argument : arguments) commandLine += L" \"" + argument + L"\"";

    // The pipe's ends are created inheritable because the tool has to receive the write end. The
    // read end loses that flag again below and stays with this process.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return run;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION process{};
    // CreateProcessW may change the command line in place, so it needs a writable buffer. Handle
    // inheritance must be on for the redirected output to reach the tool, and the null environment
    // hands down this process's variables, TOLVANE_PRESETS_DIR among them.
    const BOOL started = CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                        &startup, &process);
    // The pipe reports its end only once every write handle is closed. With this copy left open,
    // the read loop would wait forever after the tool had exited.
    CloseHandle(writeEnd);
    if (started) {
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0) run.output.append(buffer, got);
        // Waiting comes after the pipe is drained: a tool with more output than the pipe can hold
        // would block in its write and never exit.
        WaitForSingleObject(process.hProcess, INFINITE);
        GetExitCodeProcess(process.hProcess, &run.status);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(readEnd);
    return run;
}

std::string utf8(const std::wstring& wide) { return toUtf8(wide); }

bool writeBytes(const std::wstring& path, const std::string& bytes) {
    std::FILE* file = _wfopen(path.c_str(), L"wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // The file is closed even after a short write, and the close counts too, as buffered bytes may
    // fail to reach the disk only then.
    return std::fclose(file) == 0 && written;
}

// The whole file; empty when it is missing.
std::string readBytes(const std::wstring& path) {
    std::string bytes;
    std::FILE* file = _wfopen(path.c_str(), L"rb");
    if (file == nullptr) return bytes;
    char buffer[65536];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
    std::fclose(file);
    return bytes;
}

bool exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

const char* const PATCH = R"({"patch":{"lengthUnit":1,"sources":[{"sample":{"id":"file-x","name":"Mine"}},{}],
                              "transitions":[{"length":2}]},"presetName":"Mine"})";
const char* const SETTINGS = "param lengthUnit 1\nsource 0 1 1 1 0\nsource 0 1 1 1 0\ntransition 3 1";
// a presets folder of one preset with its built-in sound
const char* const PRESETS = R"({"presets":[{"name":"Mine","category":"test","tag":"t","patch":{"lengthUnit":1,
    "sources":[{"sample":{"id":"sound-preset-tone","name":"Tone"}},{}],"transitions":[{"length":2}]}}]})";

using testing::removeTree;

// The same files twice: under plain names and, in a folder of its own, under names that need
// UTF-16 (accents, CJK, a character beyond the 16-bit range).
class RenderNames : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH + 1];
        ASSERT_GT(GetTempPathW(MAX_PATH + 1, temp), 0u);
        // The temp path already ends in a backslash. The process id keeps test processes running
        // side by side out of each other's folders.
        root = std::wstring(temp) + L"tolvane-render-names-" + std::to_wstring(GetCurrentProcessId());
        plain = root + L"\\plain\\";
        wide = root + L"\\Prüfung 試験\\";
        // The parent has to exist before its two subfolders. CreateDirectoryW also fails for an
        // existing folder, so leftovers under the same name stop the test here.
        ASSERT_TRUE(CreateDirectoryW(root.c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryW(plain.c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryW(wide.c_str(), nullptr));

        std::vector<float> tone(4800);
        // 0.05 radians a sample is about 382 Hz at 48000 Hz, and 4800 samples last 0.1 s.
        for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = 0.5f * static_cast<float>(std::sin(0.05 * i));
        const std::vector<uint8_t> wav = encodeWav(tone, tone, 48000.0);
        const std::string sound(wav.begin(), wav.end());
        // Both folders get identical bytes, so a difference between two renders can only stem from
        // the names. The pairs hold pointers to the name sets, which are members and outlive the
        // loop.
        for (const auto& [folder, names] : {std::pair{plain, &plainNames}, std::pair{wide, &wideNames}}) {
            ASSERT_TRUE(writeBytes(folder + names->sound, sound));
            ASSERT_TRUE(writeBytes(folder + names->patch, PATCH));
            ASSERT_TRUE(writeBytes(folder + names->settings, SETTINGS));
            const std::wstring presets = folder + names->presets;
            ASSERT_TRUE(CreateDirectoryW(presets.c_str(), nullptr));
            ASSERT_TRUE(CreateDirectoryW((presets + L"\\sounds").c_str(), nullptr));
            ASSERT_TRUE(writeBytes(presets + L"\\factory-presets.json", PRESETS));
            ASSERT_TRUE(writeBytes(presets + L"\\sounds\\tone.wav", sound));
        }
    }

    void TearDown() override {
        // A null value deletes the variable, so tools started later by this process don't inherit
        // a folder that is gone.
        SetEnvironmentVariableW(L"TOLVANE_PRESETS_DIR", nullptr);
        // Both tests in a process use the same root name, so the next SetUp could not create it if
        // it were left behind.
        removeTree(root);
    }

    struct Names {
        std::wstring sound, patch, settings, presets, output;
    };
    const Names plainNames{L"sound.wav", L"patch.json", L"settings.txt", L"presets", L"out.wav"};
    // The keyboard character is U+1F3B9, a surrogate pair (D83C DFB9) in UTF-16 and four bytes in
    // UTF-8, so code that converts one 16-bit unit at a time would break it.
    const Names wideNames{L"Müller 日本 🎹.wav", L"Patch ñ 音色.json", L"Réglages 設定.txt", L"Klänge 音色",
                          L"Ausgabe ö 出力.wav"};
    std::wstring root, plain, wide;
};

// Renders each case once from the plain folder and once from the wide one, then compares the two
// output files byte for byte.
TEST_F(RenderNames, AnyNameRendersTheSameFile) {
    // the presets folder comes from the environment, set for every run (the patch and the
    // settings play no built-in sound)
    const struct {
        const char* what;
        // A plain function pointer is enough because the lambdas below capture nothing. Folder and
        // names are passed in so that one case serves both name sets.
        std::vector<std::wstring> (*arguments)(const std::wstring& folder, const Names& names);
    } cases[] = {
        {"patch", [](const std::wstring& folder, const Names& names) -> std::vector<std::wstring> {
             return {L"--patch", folder + names.patch, L"--sound", L"A=" + folder + names.sound};
         }},
        {"settings", [](const std::wstring& folder, const Names& names) -> std::vector<std::wstring> {
             return {L"--settings", folder + names.settings, L"--sound", L"B=" + folder + names.sound};
         }},
        {"factory preset", [](const std::wstring&, const Names&) -> std::vector<std::wstring> {
             // No path is needed among these arguments: the presets folder reaches the tool
             // through the environment alone, which tests that route for wide names.
             return {L"--preset", L"Mine"};
         }},
    };
    for (const auto& c : cases) {
        std::string rendered[2];
        int index = 0;
        for (const auto& [folder, names] : {std::pair{plain, &plainNames}, std::pair{wide, &wideNames}}) {
            const std::wstring output = folder + names->output;
            // The cases share one output name per folder. Without the deletion, a run that wrote
            // nothing could be judged by the file of an earlier case.
            DeleteFileW(output.c_str());
            SetEnvironmentVariableW(L"TOLVANE_PRESETS_DIR", (folder + names->presets).c_str());
            std::vector<std::wstring> arguments = c.arguments(folder, *names);
            arguments.insert(arguments.end(), {L"--beats", L"2", L"-o", output});
            const ToolRun r = runTool(arguments);
            EXPECT_EQ(r.status, 0u) << c.what << "\n" << r.output;
            // the summary starts with the written file's name, in UTF-8
            EXPECT_EQ(r.output.rfind(utf8(output) + "\r\n", 0), 0u) << c.what << "\n" << r.output;
            rendered[index++] = readBytes(output);
        }
        // 48000 frames of two 4-byte samples are 384000 bytes, so with a 44-byte header the file
        // must have at least 384044. This also stops two missing files, both read as empty, from
        // passing as equal.
        ASSERT_GT(rendered[0].size(), 44u + 48000u * 8u - 1u) << c.what;  // one second of stereo float
        EXPECT_EQ(rendered[0].compare(0, 4, "RIFF"), 0) << c.what;
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing both binary files.
        EXPECT_TRUE(rendered[1] == rendered[0]) << c.what << ": the render under the wide names differs";
    }
}

// Runs the tool with a missing sound, a missing patch and an output folder that does not exist,
// all under wide names, and expects a single-line error that repeats the path in UTF-8.
TEST_F(RenderNames, AMissingFileIsNamedOnOneLine) {
    const std::wstring output = wide + wideNames.output;
    const std::wstring missingSound = wide + L"Fehlt ü 無.wav";
    const std::wstring missingPatch = wide + L"Fehlt ü 無.json";
    // The folder in this path is never created, so opening the output must fail although all the
    // inputs are readable.
    const std::wstring missingFolderOutput = wide + L"Nicht da ä 無\\x.wav";
    const struct {
        std::vector<std::wstring> arguments;
        std::string message;
    } cases[] = {
        {{L"--settings", wide + wideNames.settings, L"--sound", L"A=" + missingSound, L"-o", output},
         "cannot read the sound '" + utf8(missingSound) + "'"},
        {{L"--patch", missingPatch, L"-o", output}, "cannot read '" + utf8(missingPatch) + "'"},
        {{L"--settings", wide + wideNames.settings, L"--sound", L"A=" + wide + wideNames.sound, L"--beats", L"2", L"-o",
          missingFolderOutput},
         "cannot write '" + utf8(missingFolderOutput) + "'"},
    };
    for (const auto& c : cases) {
        const ToolRun r = runTool(c.arguments);
        // Exactly 1 is expected, which also tells the tool's own error exit from a tool that never
        // started.
        EXPECT_EQ(r.status, 1u) << c.message << "\n" << r.output;
        // Only the beginning is compared, so the tool may add a reason after the path.
        EXPECT_EQ(r.output.rfind("tolvane-render: " + c.message, 0), 0u) << r.output;
        // The first line feed must be the last character. Empty output would pass here, as npos
        // equals size() - 1, but it fails the comparison above.
        EXPECT_EQ(r.output.find('\n'), r.output.size() - 1) << "one line:\n" << r.output;
        // A failed run must leave no output file behind. The fixture's folders are new for each
        // test, so a file found here comes from these runs.
        EXPECT_FALSE(exists(output));
        EXPECT_FALSE(exists(missingFolderOutput));
    }
}

}  // namespace
}  // namespace tolvane
