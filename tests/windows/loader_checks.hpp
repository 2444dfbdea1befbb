#pragma once
// What the Windows loaders share: a check printer, the ten states given to the plug-in (two
// sine sounds among them), the framework's state stream, the parameter table a host sees, and
// the tone measure that tells the first sound from the second.
#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace tolvane::loader {

constexpr double RATE = 48000.0;
constexpr double BPM = 150.0;
constexpr int BLOCK = 512;

// Prints one check; a failed one is counted.
void check(bool ok, const std::string& what);
// The failed checks so far.
int failures();

// The ten states in the plug-in's order: patch, settings, two one-second sines (440 Hz, 880 Hz)
// in source0 and source1, and the six empty sound slots.
std::map<std::string, std::string> tenStates();
// The framework's state stream: NUL-separated keys and values, ended by 0xFE.
std::string stateStream(const std::map<std::string, std::string>& states);
// The states of a stream the plug-in wrote; empty for a stream without a terminator.
std::map<std::string, std::string> parseStates(const std::string& stream);
// Compares the saved states with the given ones, key by key, byte for byte.
void checkStatesRoundTrip(const std::map<std::string, std::string>& given, const std::map<std::string, std::string>& saved);

struct ParameterRow {
    const char* name;
    double min, max, def;
};
// The ten parameters as a host lists them.
extern const ParameterRow PARAMETERS[10];

// The power of `freq` in x[from, to) (Goertzel).
double tonePower(const std::vector<float>& x, std::size_t from, std::size_t to, double freq);
// Checks a held note's left output: it sounds, is finite, is 440 Hz at the start and 880 Hz at
// the end of the two-bar transition at BPM (3.2 s), with the host's tempo and bars given.
void checkNoteMoves(const std::vector<float>& left);

}  // namespace tolvane::loader
