/*
 * Holds the compile-time tables that describe the plug-in, and the mapping from state keys to
 * source slots. PluginCore uses that mapping to route a state; -1 sends it on to compare the key
 * with "patch" and "settings".
 */
#pragma once
// The plug-in's identity, ports and states, as every format describes them.
#include <array>
#include <cstdint>

namespace tolvane {

constexpr const char* PLUGIN_NAME = "Tolvane";
constexpr const char* PLUGIN_DESCRIPTION = "Morphs between up to eight sounds along a timeline, from Quendal";
constexpr const char* PLUGIN_MAKER = "Quendal";
constexpr const char* PLUGIN_LICENSE = "Proprietary";
constexpr uint32_t PLUGIN_VERSION_MAJOR = 0, PLUGIN_VERSION_MINOR = 2, PLUGIN_VERSION_MICRO = 2;
// The array reference accepts only literals of exactly four characters plus the terminator. The
// first character lands in the top byte, so "Tlvn" gives 0x546C766E; the uint8_t casts keep a
// negative char from spreading sign bits.
constexpr uint32_t fourCharCode(const char (&text)[5]) {
    return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
           (uint32_t(uint8_t(text[2])) << 8) | uint32_t(uint8_t(text[3]));
}
constexpr uint32_t PLUGIN_UNIQUE_ID = fourCharCode("Tlvn");
constexpr uint32_t PLUGIN_BRAND_ID = fourCharCode("Qndl");

struct InputPortInfo {
    const char* name;
    const char* symbol;
};
constexpr std::array<InputPortInfo, 2> INPUT_PORTS = {{
    {"Sidechain Left", "sidechain_left"},
    {"Sidechain Right", "sidechain_right"},
}};

constexpr int STATE_COUNT = 10;
constexpr uint32_t STATE_ONLY_FOR_DSP = 16;  // the framework's hint for states the editor never sees

struct StateInfo {
    const char* key;
    const char* label;
    uint32_t hints;
};
constexpr std::array<StateInfo, STATE_COUNT> STATES = {{
    {"patch", "Patch", 0},
    {"settings", "Engine settings", 0},
    {"source0", "Sound A", STATE_ONLY_FOR_DSP},
    {"source1", "Sound B", STATE_ONLY_FOR_DSP},
    {"source2", "Sound C", STATE_ONLY_FOR_DSP},
    {"source3", "Sound D", STATE_ONLY_FOR_DSP},
    {"source4", "Sound E", STATE_ONLY_FOR_DSP},
    {"source5", "Sound F", STATE_ONLY_FOR_DSP},
    {"source6", "Sound G", STATE_ONLY_FOR_DSP},
    {"source7", "Sound H", STATE_ONLY_FOR_DSP},
}};

// The slot of a key "source0".."source7" (exactly the word and one digit), else -1. Any thread.
inline int slotOfStateKey(const char* key) {
    if (key == nullptr) return -1;
    const char* word = "source";
    // A shorter key fails at its terminator, so nothing past its end is read.
    for (int i = 0; i < 6; ++i)
        if (key[i] != word[i]) return -1;
    // The eighth character is read only after a valid digit: "source3" gives 3, while "source",
    // "source8" and "source10" give -1.
    if (key[6] < '0' || key[6] > '7' || key[7] != '\0') return -1;
    return key[6] - '0';
}

}  // namespace tolvane
