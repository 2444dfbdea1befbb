#pragma once
// One plug-in and, when asked, its editor on a web view whose far end is a text stream: the
// page's messages come in as commands, every script the editor runs goes out as "eval SCRIPT".
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "editor/tolvane_ui.hpp"
#include "plugin/plugin_core.hpp"

namespace tolvane::headless {

struct SessionOptions {
    bool editor = false;
    double rate = 48000.0;
    uint32_t block = 512;
};

class Session {
public:
    // Main thread (it plays the host's editor, host and audio threads in turn).
    Session(const SessionOptions& options, std::ostream& out);
    ~Session();

    // Handles one command line; prints its output, then "ok" or "error MESSAGE". False after
    // "quit". Main thread.
    bool handle(const std::string& line);

private:
    class View;
    class Host;
    class Platform;

    std::string run(const std::string& rest);
    std::string midi(const std::string& rest);
    std::string sidechain(const std::string& rest);
    std::string capture(const std::string& rest);
    std::string idle(const std::string& rest);

    SessionOptions options_;
    std::ostream& out_;
    PluginCore plugin_;
    std::unique_ptr<View> view_;
    std::unique_ptr<Host> host_;
    std::unique_ptr<Platform> platform_;
    std::unique_ptr<TolvaneUI> ui_;

    struct QueuedMidi {
        uint32_t frame;
        std::vector<uint8_t> bytes;
    };
    std::vector<QueuedMidi> midi_;
    double tempo_ = 120.0;
    bool tempoValid_ = false;
    bool playing_ = false;
    std::vector<float> sidechainLeft_, sidechainRight_;
    std::size_t sidechainPosition_ = 0;
    std::vector<float> captureLeft_, captureRight_;
};

}  // namespace tolvane::headless
