// Every editor command that reads or writes a file, given something else where the file should
// be: a folder, a pipe, a dangling link, a file that cannot be read. Each command must end
// (never wait on the pipe), throw nothing, answer as for a missing file and leave the entry as
// it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "editor/handoff_inbox.hpp"
#include "editor/render_commands.hpp"
#include "editor/tolvane_ui.hpp"
#include "sounds/base64.hpp"
#include "sounds/wav_writer.hpp"
#include "test_sounds.hpp"

namespace tolvane {
namespace {

namespace fs = std::filesystem;

struct Sent {
    std::string name;
    std::string text;
};

// Keeps what the editor sends to the page, decoded.
struct RecordingView final : WebView {
    void navigate(const std::string&) override {}
    void evaluateScript(const std::string& script) override {
        static const std::regex call(R"re(stateChanged\("([^"]*)","([^"]*)"\))re");
        std::smatch match;
        if (std::regex_search(script, match, call)) sent.push_back({match[1], base64DecodeText(match[2].str())});
    }
    void setSize(uint32_t, uint32_t) override {}
    uint32_t width() const override { return 1240; }
    uint32_t height() const override { return 860; }
    std::vector<Sent> sent;
};

struct NullHost final : EditorHost {
    void setParameterValue(uint32_t, float) override {}
    void editParameter(uint32_t, bool) override {}
    void setState(const std::string&, const std::string&) override {}
};

struct NoMicrophones final : Microphones {
    std::vector<MicrophoneDevice> listDevices() override { return {}; }
    std::unique_ptr<MicrophoneStream> open(const std::string&, std::string&) override { return nullptr; }
};

struct FolderPlatform final : EditorPlatform {
    explicit FolderPlatform(fs::path root) : root_(std::move(root)) {}
    std::string clipsFolder() override { return (root_ / "clips").string(); }
    std::string dragFolder() override { return (root_ / "drag").string(); }
    std::string handoffFolder() override { return (root_ / "handoff").string(); }
    void openAddress(const std::string&) override {}
    bool dragFile(const std::string&) override { return false; }
    Microphones& microphones() override { return microphones_; }
    fs::path root_;
    NoMicrophones microphones_;
};

enum class Kind { Folder, Pipe, DanglingLink, Unreadable };

const char* nameOf(Kind kind) {
    switch (kind) {
    case Kind::Folder: return "a folder";
    case Kind::Pipe: return "a pipe";
    case Kind::DanglingLink: return "a dangling link";
    case Kind::Unreadable: return "an unreadable file";
    }
    return "?";
}

// Puts the entry in place. An unreadable file is one without read permission; the super-user
// reads those anyway, so it gets a link to a file whose every read fails instead.
void makeEntry(Kind kind, const fs::path& path) {
    fs::create_directories(path.parent_path());
    switch (kind) {
    case Kind::Folder: fs::create_directories(path); break;
    case Kind::Pipe: ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); break;
    case Kind::DanglingLink: fs::create_symlink(path.parent_path() / "nowhere", path); break;
    case Kind::Unreadable:
        if (::geteuid() == 0) {
            fs::create_symlink("/proc/self/mem", path);
        } else {
            std::ofstream(path) << "RIFF";
            fs::permissions(path, fs::perms::none);
        }
        break;
    }
}

bool sameKind(Kind kind, const fs::path& path) {
    const fs::file_status status = fs::symlink_status(path);
    switch (kind) {
    case Kind::Folder: return fs::is_directory(status);
    case Kind::Pipe: return fs::is_fifo(status);
    case Kind::DanglingLink: return fs::is_symlink(status);  // a write may create what it points to
    case Kind::Unreadable: return ::geteuid() == 0 ? fs::is_symlink(status) : fs::is_regular_file(status);
    }
    return false;
}

struct CommandCase {
    const char* what;
    std::vector<std::string> messages;  // posted in order, then one idle tick
    bool inHandoffFolder;               // else the data folder
    std::string file;
    std::string answerName;              // the reply expected, or empty for none
    std::string answerText;
};

std::vector<CommandCase> commandCases() {
    const std::string stamp = std::to_string(unixMilliseconds());
    const std::string settings = base64Encode(std::string("param morph 0"));
    return {
        {"samplefetch of a preset sound", {"plugin samplefetch kept-1"}, false, "preset-sample-kept-1.bin",
         "windowSampleDone", "kept-1|missing"},
        {"samplefetch of a handoff sound", {"plugin samplefetch handoff-abc-" + stamp + "-1"}, true,
         "abc-" + stamp + "-1.wav", "windowSampleDone", "handoff-abc-" + stamp + "-1|missing"},
        {"sourceuse of a preset sound", {"plugin sourceuse 3 kept-1"}, false, "preset-sample-kept-1.bin", "", ""},
        {"renderpreset with a handoff sound",
         {"plugin renderpreset drag take.wav|4|handoff-abc-" + stamp + "-1|" + settings}, true,
         "abc-" + stamp + "-1.wav", "windowSaved", RENDER_SOUNDS_MISSING},
        {"renderpreset with a preset sound", {"plugin renderpreset drag take.wav|4|kept-1|" + settings}, false,
         "preset-sample-kept-1.bin", "windowSaved", RENDER_SOUNDS_MISSING},
        {"keepsample writes no file there", {"plugin keepsample slot-sound"}, false, "preset-sample-slot-sound.bin", "",
         ""},
        {"hello reads the window storage", {"plugin hello"}, false, "window-storage.txt", "windowStorage", ""},
        {"store reads and writes the window storage", {"plugin store key|dmFsdWU="}, false, "window-storage.txt",
         "windowStoreFailed", "key"},
        {"handofflist reads the descriptions", {"plugin handofflist"}, true, "abc-" + stamp + ".json",
         "windowHandoffs", ""},
    };
}

// Runs the messages on a thread of their own. A command stuck on the pipe is freed by opening
// the pipe's other end, and the case fails.
void runCommand(TolvaneUI& ui, const CommandCase& c, const fs::path& entry, const std::string& label) {
    std::promise<std::string> outcome;
    std::future<std::string> done = outcome.get_future();
    std::thread worker([&] {
        try {
            for (const std::string& message : c.messages) ui.pagePosted(message);
            ui.idle();
            outcome.set_value("");
        } catch (const std::exception& error) {
            outcome.set_value(std::string("threw: ") + error.what());
        } catch (...) {
            outcome.set_value("threw");
        }
    });
    bool stuck = false;
    while (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        stuck = true;
        const int other = ::open(entry.c_str(), O_RDWR | O_NONBLOCK);
        if (other >= 0) ::close(other);
    }
    worker.join();
    EXPECT_FALSE(stuck) << label << ": waited on the pipe";
    EXPECT_EQ(done.get(), "") << label;
}

TEST(EditorFileInputs, CommandsTakeOnlyRegularFilesAndNeverWait) {
    for (const Kind kind : {Kind::Folder, Kind::Pipe, Kind::DanglingLink, Kind::Unreadable}) {
        for (const CommandCase& c : commandCases()) {
            const std::string label = std::string(c.what) + ", given " + nameOf(kind);
            testing::TemporaryDataHome home;
            FolderPlatform platform(home.path());
            PluginCore plugin(48000.0);
            plugin.setSourceSound(0, std::make_shared<const SoundData>(testing::makeSine("slot-sound", 440.0, 64)));
            RecordingView view;
            NullHost host;
            TolvaneUI ui(view, host, platform, plugin, "about:blank");
            const fs::path folder = c.inHandoffFolder ? home.path() / "handoff" : home.path() / "Quendal" / "Tolvane";
            const fs::path entry = folder / c.file;
            makeEntry(kind, entry);

            runCommand(ui, c, entry, label);

            EXPECT_TRUE(sameKind(kind, entry)) << label << ": the entry was changed";
            EXPECT_EQ(plugin.sourceSoundIds(), "slot-sound|||||||") << label;
            if (c.answerName.empty()) continue;
            bool answered = false;
            for (const Sent& sent : view.sent) {
                if (sent.name != c.answerName) continue;
                answered = true;
                EXPECT_EQ(sent.text, c.answerText) << label;
            }
            EXPECT_TRUE(answered) << label << ": no " << c.answerName;
        }
    }
}

TEST(EditorFileInputs, NoHandoffFolderMeansNothingIsRead) {
    // Without a known folder (neither HOME nor XDG_DATA_HOME) a path built from the empty folder
    // would begin at the root: a sound placed there must not be read.
    const std::string id = "tolvaneprobe-" + std::to_string(::getpid());
    const fs::path atRoot = "/" + id + "-1.wav";
    {
        std::ofstream file(atRoot, std::ios::binary);
        const SoundData tone = testing::makeSine("x", 440.0, 16, false);
        const std::vector<uint8_t> wav = encodeWav(tone.left, tone.left, 48000.0);
        file.write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
        if (!file) GTEST_SKIP() << "cannot place a file at the root to prove this";
    }
    SoundData sound;
    EXPECT_FALSE(readHandoffSound("", "handoff-" + id + "-1", sound));
    EXPECT_TRUE(readHandoffSound("/", "handoff-" + id + "-1", sound)) << "the probe itself must be readable";
    std::error_code ignored;
    fs::remove(atRoot, ignored);
}

}  // namespace
}  // namespace tolvane
