#pragma once
// The command line of tolvane-render.
#include <array>
#include <string>
#include <vector>

namespace tolvane::tools {

struct RenderOptions {
    enum class Source { None, Preset, Patch, Settings };
    Source source = Source::None;
    std::string sourceValue;                // preset name or file path
    std::array<std::string, 8> soundFiles;  // --sound A..H; "" where not given
    double beats = 0.0;                     // 0: the patch's whole length
    double bpm = 120.0;
    double rate = 48000.0;
    std::string output;
    bool help = false;
    bool listPresets = false;
};

// The usage text (ends with a line feed). Any thread.
std::string renderUsage();

// Reads the arguments after the program name; false with a reason for bad usage. Any thread.
bool parseRenderOptions(const std::vector<std::string>& arguments, RenderOptions& options, std::string& problem);

}  // namespace tolvane::tools
