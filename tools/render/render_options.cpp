/*
 * Turns the command line into RenderOptions in one pass from left to right, stopping at the first
 * problem. Apart from the help and list switches, each option takes the next argument as its
 * value, whatever that looks like. What must be present is checked after the loop, so the options
 * may come in any order. On failure the options may be half filled and should not be used.
 */
#include "render_options.hpp"

#include <cmath>
#include <cstdlib>

namespace tolvane::tools {
namespace {

// A whole-text decimal number.
bool readNumber(const std::string& text, double& value) {
    // Without this test an empty text would pass as 0, since strtod stops where it began and that
    // is also the end.
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // The number must use up the whole text, so "12x" fails; isfinite turns away "inf", "nan" and
    // overflows such as "1e999".
    return end == text.c_str() + text.size() && std::isfinite(value);
}

}  // namespace

// The ranges and defaults here repeat those in parseRenderOptions() and RenderOptions as plain
// text, so a change there needs one here.
std::string renderUsage() {
    return "usage: tolvane-render (--preset NAME | --patch FILE.json | --settings FILE)\n"
           "                      [--sound LETTER=FILE.wav]... [--beats N | --bars N]\n"
           "                      [--bpm 120] [--rate 48000] -o OUT.wav\n"
           "       tolvane-render --list-presets\n"
           "\n"
           "Renders a morph offline, as the plug-in's Write audio does: one held note 60 from the\n"
           "start, the engine's own output stage, written as stereo 32-bit float WAV.\n"
           "  --preset NAME      a factory preset, with its built-in sounds\n"
           "  --patch FILE.json  a patch as the editor stores it (built-in sounds come with it)\n"
           "  --settings FILE    an engine settings text (sounds only from --sound)\n"
           "  --sound A=FILE.wav the sound of source A (letters A to H); 16/24-bit PCM or 32-bit float\n"
           "  --beats N, --bars N  length (a bar is four beats); default: the patch's whole length\n"
           "  --bpm N            tempo, 20 to 999 (default 120)\n"
           "  --rate N           output sample rate, 8000 to 384000 (default 48000)\n"
           "  -o OUT.wav         the file to write\n"
           "At most 600 seconds. Exit status: 0 written, 1 could not render or write, 2 bad usage.\n";
}

bool parseRenderOptions(const std::vector<std::string>& arguments, RenderOptions& options, std::string& problem) {
    bool haveLength = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& name = arguments[i];
        // Help ends the parsing at once: what follows is not looked at, but a mistake before it is
        // still reported.
        if (name == "-h" || name == "--help") {
            options.help = true;
            return true;
        }
        // Parsing goes on, so a wrong option after this one is still an error.
        if (name == "--list-presets") {
            options.listPresets = true;
            continue;
        }
        // Checked before the name is known, so an unknown option at the very end is reported as
        // needing a value.
        if (i + 1 >= arguments.size()) {
            problem = name.rfind("-", 0) == 0 ? "'" + name + "' needs a value" : "unexpected argument '" + name + "'";
            return false;
        }
        const std::string& value = arguments[++i];
        if (name == "--preset" || name == "--patch" || name == "--settings") {
            // Source::None means that none was given yet; repeating the same option is refused as
            // well.
            if (options.source != RenderOptions::Source::None) {
                problem = "give only one of --preset, --patch and --settings";
                return false;
            }
            options.source = name == "--preset"  ? RenderOptions::Source::Preset
                             : name == "--patch" ? RenderOptions::Source::Patch
                                                 : RenderOptions::Source::Settings;
            options.sourceValue = value;
        } else if (name == "--sound") {
            // Clearing bit 0x20 makes a small letter a capital: 'a' (0x61) becomes 'A' (0x41).
            // "b=x.wav" then puts "x.wav" in slot 1, while "B=" is too short and fails. A letter
            // given twice keeps the later file.
            const char letter = value.empty() ? '\0' : static_cast<char>(value[0] & ~0x20);
            if (value.size() < 3 || value[1] != '=' || letter < 'A' || letter > 'H') {
                problem = "--sound takes LETTER=FILE.wav with a letter from A to H, not '" + value + "'";
                return false;
            }
            options.soundFiles[static_cast<std::size_t>(letter - 'A')] = value.substr(2);
        } else if (name == "--beats" || name == "--bars") {
            double number = 0.0;
            // The flag covers both options, so two --beats are refused like a mix of the two.
            if (haveLength) {
                problem = "give only one of --beats and --bars";
                return false;
            }
            if (!readNumber(value, number) || !(number > 0.0)) {
                problem = name + " takes a number above 0, not '" + value + "'";
                return false;
            }
            // Stored in beats, four to a bar: --bars 2 gives 8.
            options.beats = name == "--bars" ? number * 4.0 : number;
            haveLength = true;
        } else if (name == "--bpm") {
            // readNumber() writes straight into the options, so a refused tempo stays there after
            // the return.
            if (!readNumber(value, options.bpm) || options.bpm < 20.0 || options.bpm > 999.0) {
                problem = "--bpm takes a tempo from 20 to 999, not '" + value + "'";
                return false;
            }
        } else if (name == "--rate") {
            if (!readNumber(value, options.rate) || options.rate < 8000.0 || options.rate > 384000.0) {
                problem = "--rate takes a sample rate from 8000 to 384000, not '" + value + "'";
                return false;
            }
        } else if (name == "-o" || name == "--output") {
            options.output = value;
        } else {
            problem = "unknown option '" + name + "'";
            return false;
        }
    }
    // Listing needs neither a source nor an output file, so it leaves before those checks.
    if (options.listPresets) return true;
    if (options.source == RenderOptions::Source::None) {
        problem = "give one of --preset, --patch or --settings";
        return false;
    }
    if (options.output.empty()) {
        problem = "give the file to write with -o OUT.wav";
        return false;
    }
    return true;
}

}  // namespace tolvane::tools
