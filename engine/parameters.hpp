#pragma once
// The ten parameters: one table that the plug-in, the engine and the editor page all read.
#include <array>
#include <cstdint>

namespace tolvane {

constexpr int PARAM_COUNT = 10;

enum ParamIndex : int {
    ParamMorph = 0,
    ParamSync = 1,
    ParamPlayMode = 2,
    ParamLengthUnit = 3,
    ParamKeysTranspose = 4,
    ParamAttack = 5,
    ParamRelease = 6,
    ParamMix = 7,
    ParamWidth = 8,
    ParamOutputLevel = 9,
};

// How a parameter value becomes the engine's settings value.
enum class EngineMapping {
    AsIs,            // the value unchanged
    InvertedToggle,  // 1.0 when the rounded value is 0 or less, else 0.0
    Toggle,          // 1.0 when the rounded value is above 0, else 0.0
    ClampedChoice,   // rounded value clamped to the option range
};

struct ParamOption {
    float value;
    const char* label;
};

struct ParamInfo {
    const char* symbol;
    const char* name;
    const char* unit;
    float minimum;
    float maximum;
    float defaultValue;
    bool integer;
    bool logarithmic;
    int optionCount;
    std::array<ParamOption, 3> options;
    EngineMapping mapping;
};

constexpr std::array<ParamInfo, PARAM_COUNT> PARAMS = {{
    {"morph", "Morph", "", 0.0f, 1.0f, 0.0f, false, false, 0, {}, EngineMapping::AsIs},
    {"sync", "Timing", "", 0.0f, 1.0f, 0.0f, true, false, 2,
     {{{0.0f, "Sync to song"}, {1.0f, "Free"}, {0.0f, nullptr}}}, EngineMapping::InvertedToggle},
    {"playMode", "Play Mode", "", 0.0f, 2.0f, 0.0f, true, false, 3,
     {{{0.0f, "Loop"}, {1.0f, "Ping-pong"}, {2.0f, "Once"}}}, EngineMapping::ClampedChoice},
    {"lengthUnit", "Length Unit", "", 0.0f, 1.0f, 0.0f, true, false, 2,
     {{{0.0f, "Bars"}, {1.0f, "Seconds"}, {0.0f, nullptr}}}, EngineMapping::Toggle},
    {"keysTranspose", "Keys transpose", "", 0.0f, 1.0f, 1.0f, true, false, 2,
     {{{0.0f, "Off"}, {1.0f, "On"}, {0.0f, nullptr}}}, EngineMapping::Toggle},
    {"attack", "Attack", "ms", 1.0f, 2000.0f, 5.0f, false, true, 0, {}, EngineMapping::AsIs},
    {"release", "Release", "ms", 5.0f, 4000.0f, 250.0f, false, true, 0, {}, EngineMapping::AsIs},
    {"mix", "Mix", "", 0.0f, 1.0f, 1.0f, false, false, 0, {}, EngineMapping::AsIs},
    {"width", "Width", "", 0.0f, 2.0f, 1.0f, false, false, 0, {}, EngineMapping::AsIs},
    {"outputLevel", "Output", "dB", -24.0f, 6.0f, 0.0f, false, false, 0, {}, EngineMapping::AsIs},
}};

// Rounds to the nearest integer, halves away from zero. Any thread.
double roundHalfAway(double value);

// The engine's settings value for a parameter value (see EngineMapping). Any thread.
double engineValueOf(int index, double value);

// The engine values of the parameters' defaults, by index. Any thread.
std::array<double, PARAM_COUNT> defaultEngineParams();

// Index of the parameter with this exact symbol, or -1. Any thread.
int paramIndexOfSymbol(const char* symbol, std::size_t length);

}  // namespace tolvane
