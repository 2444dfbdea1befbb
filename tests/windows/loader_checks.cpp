/*
 * Builds the plug-in's states as text, packs them into the framework's stream, and judges what
 * comes back as saved states or as sound. A stream written by stateStream can be read by
 * parseStates, and checkStatesRoundTrip then compares the result with the map first given.
 * Verdicts go through check, which keeps the failure count that failures reports for the process
 * exit code. The sounds made here and the tone measure share RATE, so the two must change
 * together.
 */
#include "loader_checks.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace tolvane::loader {
namespace {

constexpr double PI = 3.14159265358979323846;
int failed = 0;

std::string base64(const std::string& bytes) {
    static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        uint32_t v = 0;
        // A short last group is filled with zero bytes, and its n bytes yield n + 1 letters before
        // the padding. The single byte "M" (0x4D) gives v = 0x4D0000, so indices 19 and 16, and
        // the text "TQ==".
        for (std::size_t k = 0; k < 3; ++k) v = (v << 8) | (k < n ? uint8_t(bytes[i + k]) : 0u);
        for (std::size_t k = 0; k < 4; ++k) out += k <= n ? abc[(v >> (18 - 6 * k)) & 63] : '=';
    }
    return out;
}

// A mono sine of one second as the plug-in's sound state text (little-endian floats).
std::string sineSound(const char* id, double freq) {
    std::string bytes;
    // 48000 samples of 4 bytes make 192000 bytes, which encode to 256000 letters without padding.
    // The rate in the header below is a literal and has to agree with RATE.
    for (int i = 0; i < int(RATE); ++i) {
        const float x = float(0.5 * std::sin(2.0 * PI * freq * i / RATE));
        char b[4];
        std::memcpy(b, &x, 4);
        bytes.append(b, 4);
    }
    return std::string(id) + "\n" + base64(id) + "\n48000\n1\n" + base64(bytes) + "\n";
}

}  // namespace

void check(bool ok, const std::string& what) {
    std::printf("  %s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    // Flushing at once keeps the results printed so far if the process ends abnormally later.
    std::fflush(stdout);
    if (!ok) ++failed;
}

int failures() { return failed; }

std::map<std::string, std::string> tenStates() {
    std::map<std::string, std::string> states = {
        {"patch", base64("{\"presetName\":\"windows\"}")},
        {"settings", base64("param playMode 2\nparam keysTranspose 0\nsource 0 1 1 1 0\nsource 0 1 1 1 0\n"
                            "transition 2 0 0 1")},
        {"source0", sineSound("file-sine-440", 440.0)},
        {"source1", sineSound("file-sine-880", 880.0)}};
    for (int slot = 2; slot < 8; ++slot) states["source" + std::to_string(slot)] = "";
    return states;
}

std::string stateStream(const std::map<std::string, std::string>& states) {
    // The NUL is appended as a character because a literal with one inside would be cut there when
    // turned into a string.
    std::string s = std::string("__dpf_state_begin__") + '\0';
    for (const auto& [key, value] : states) s += key + '\0' + value + '\0';
    return s + "__dpf_state_end__" + '\0' + '\xfe' + '\0';
}

std::map<std::string, std::string> parseStates(const std::string& stream) {
    std::map<std::string, std::string> out;
    const std::size_t end = stream.find('\xfe');
    if (end == std::string::npos) return out;
    std::vector<std::string> parts;
    for (std::size_t at = 0; at < end;) {
        // Without a further NUL, find gives npos and the part stops at the terminator. An empty
        // value still yields an empty part, which keeps keys and values paired.
        const std::size_t nul = std::min(stream.find('\0', at), end);
        parts.push_back(stream.substr(at, nul - at));
        at = nul + 1;
    }
    bool inStates = false;
    // A value is consumed together with its key, so a value that reads like a marker is not taken
    // for one. A last key without a value is dropped, and a repeated key keeps its later value.
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (parts[i] == "__dpf_state_begin__") inStates = true;
        else if (parts[i] == "__dpf_state_end__") inStates = false;
        else if (inStates && i + 1 < parts.size()) { out[parts[i]] = parts[i + 1]; ++i; }
    }
    return out;
}

void checkStatesRoundTrip(const std::map<std::string, std::string>& given, const std::map<std::string, std::string>& saved) {
    // The loop below looks up given keys only, so this count is what catches extra ones.
    check(saved.size() == given.size(), "ten states saved (got " + std::to_string(saved.size()) + ")");
    for (const auto& [key, value] : given) {
        const auto found = saved.find(key);
        check(found != saved.end() && found->second == value,
              "state \"" + key + "\" saved byte for byte (" + std::to_string(value.size()) + " bytes)");
    }
}

const ParameterRow PARAMETERS[10] = {{"Morph", 0, 1, 0},      {"Timing", 0, 1, 0},          {"Play Mode", 0, 2, 0},
                                     {"Length Unit", 0, 1, 0}, {"Keys transpose", 0, 1, 1}, {"Attack", 1, 2000, 5},
                                     {"Release", 5, 4000, 250}, {"Mix", 0, 1, 1},           {"Width", 0, 2, 1},
                                     {"Output", -24, 6, 0}};

double tonePower(const std::vector<float>& x, std::size_t from, std::size_t to, double freq) {
    const double c = 2.0 * std::cos(2.0 * PI * freq / RATE);
    double s1 = 0, s2 = 0;
    for (std::size_t i = from; i < to && i < x.size(); ++i) {
        const double s0 = x[i] + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // The result is not normalised and grows with the square of the window's length, so compare
    // only powers taken over the same window.
    return s1 * s1 + s2 * s2 - c * s1 * s2;
}

void checkNoteMoves(const std::vector<float>& left) {
    float peak = 0.f;
    // Tracked apart from the peak because std::max keeps the old peak when it meets a NaN.
    bool finite = true;
    for (float x : left) {
        peak = std::max(peak, std::fabs(x));
        finite = finite && std::isfinite(x);
    }
    check(finite && peak > 0.01f, "a held note sounds (peak " + std::to_string(peak) + ")");
    const auto share = [&](double t0, double t1) {
        const double lo = tonePower(left, std::size_t(t0 * RATE), std::size_t(t1 * RATE), 440.0);
        const double hi = tonePower(left, std::size_t(t0 * RATE), std::size_t(t1 * RATE), 880.0);
        // The small constant avoids 0 / 0 in a silent window, whose share is then 0. The windows
        // used below, 0.3 s and 0.35 s, hold whole cycles of both tones (132 and 264, 154 and
        // 308), so neither tone leaks into the other's measure.
        return hi / (lo + hi + 1e-12);
    };
    // two bars at 150 bpm last 3.2 s; the looped timeline then starts over
    check(share(0.1, 0.4) < 0.1, "440 Hz at the start (880 Hz share " + std::to_string(share(0.1, 0.4)) + ")");
    check(share(2.8, 3.15) > 0.9, "880 Hz at the end of two bars (880 Hz share " + std::to_string(share(2.8, 3.15)) + ")");
}

}  // namespace tolvane::loader
