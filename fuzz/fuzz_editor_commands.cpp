// Random page texts into the editor: each line is posted by the page (most as "plugin "
// commands) and idle ticks run between them. Renders and take starts are left out to keep runs
// fast. The
// plug-in, its folders and the platform are made once; each input gets a fresh editor over a
// plug-in whose slots and states are emptied first and an empty window storage, so that inputs
// do not build on each other.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

#include "editor/tolvane_ui.hpp"
#include "platform/data_folder.hpp"

namespace {

using namespace tolvane;

struct NullView final : WebView {
    void navigate(const std::string&) override {}
    void evaluateScript(const std::string& script) override { total += script.size(); }
    void setSize(uint32_t w, uint32_t h) override { width_ = w, height_ = h; }
    uint32_t width() const override { return width_; }
    uint32_t height() const override { return height_; }
    std::size_t total = 0;
    uint32_t width_ = 1240, height_ = 860;
};

struct PluginHost final : EditorHost {
    explicit PluginHost(PluginCore& p) : plugin(p) {}
    void setParameterValue(uint32_t index, float value) override { plugin.setParameterValue(index, value); }
    void editParameter(uint32_t, bool) override {}
    void setState(const std::string& key, const std::string& value) override {
        plugin.setStateValue(key.c_str(), value.c_str());
    }
    PluginCore& plugin;
};

struct NoMicrophones final : Microphones {
    std::vector<MicrophoneDevice> listDevices() override { return {{"m\"1", "Mic"}}; }
    std::unique_ptr<MicrophoneStream> open(const std::string&, std::string& problem) override {
        problem = "That microphone is not there any more. Pick another input.";
        return nullptr;
    }
};

struct SandboxPlatform final : EditorPlatform {
    explicit SandboxPlatform(std::string root) : root_(std::move(root)) {}
    std::string clipsFolder() override { return root_ + "/clips"; }
    std::string dragFolder() override { return root_ + "/drag"; }
    std::string handoffFolder() override { return root_ + "/handoff"; }
    void openAddress(const std::string&) override {}
    bool dragFile(const std::string&) override { return false; }
    Microphones& microphones() override { return microphones_; }
    std::string root_;
    NoMicrophones microphones_;
};

std::string sandboxPath() {
    return (std::filesystem::temp_directory_path() / ("tolvane-fuzz-editor-" + std::to_string(::getpid()))).string();
}

std::string sandbox() {
    const std::string path = sandboxPath();
    std::filesystem::create_directories(path);
    ::setenv("XDG_DATA_HOME", path.c_str(), 1);
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(sandboxPath(), ignored);
    });
    return path;
}

struct Fixture {
    SandboxPlatform platform{sandbox()};
    // the page's stored entries of one input must not reach the next (nor pile up over a run)
    std::string storageFile = dataFilePath("window-storage.txt");
    PluginCore plugin{48000.0};
    NullView view;
    PluginHost host{plugin};
};

Fixture& fixture() {
    static Fixture* made = new Fixture();  // lives until the process ends
    return *made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    Fixture& f = fixture();
    ::unlink(f.storageFile.c_str());
    for (uint32_t slot = 0; slot < 8; ++slot) f.plugin.clearSourceSound(slot);
    f.plugin.setStateValue("patch", "");
    f.plugin.setStateValue("settings", "");
    f.plugin.releaseRetiredSounds();
    TolvaneUI ui(f.view, f.host, f.platform, f.plugin, "about:blank");
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::size_t start = 0, lines = 0;
    while (start <= text.size() && lines < 64) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        ++lines;
        // renders and sidechain takes (a minute of sound is made ready at each start) would
        // swamp the run; the other recording commands stay in
        if (line.rfind("render", 0) == 0 || line.rfind("record start", 0) == 0) continue;
        // most lines are product commands; a leading '!' posts the raw text instead
        if (!line.empty() && line[0] == '!') ui.pagePosted(line.substr(1));
        else ui.pagePosted("plugin " + line);
        if (lines % 4 == 0) ui.idle();
    }
    ui.stateChanged("patch", text.c_str());
    ui.idle();
    ui.idle();
    return 0;
}
