#pragma once
// The engine settings record and its text form (the "settings" state, base64 of the text).
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/engine_constants.hpp"
#include "engine/parameters.hpp"

namespace tolvane {

struct SourceSettings {
    double start = 0.0;       // share of the sound's length where playing begins
    double end = 1.0;         // share where it ends
    bool loop = true;
    double gainFactor = 1.0;  // linear gain
    double pitch = 0.0;       // semitones
};

struct TransitionSettings {
    double length = 4.0;  // bars or seconds by the lengthUnit parameter, at least 0.05
    int32_t type = Crossfade;
    int32_t tableLength = 2;
    std::array<float, TABLE_CAPACITY> table{};  // first tableLength used, the rest 0

    TransitionSettings() { table[1] = 1.0f; }
};

struct EngineSettings {
    std::array<double, PARAM_COUNT> params = defaultEngineParams();
    int32_t sourceCount = 2;
    std::array<SourceSettings, SLOT_COUNT> sources{};
    int32_t transitionCount = 1;
    std::array<TransitionSettings, MAX_TRANSITIONS> transitions{};
    // How the instrument is played ("voices", "bendRange", "mpe" and "glide" lines; a text
    // without them plays as one voice, as texts of earlier builds did).
    int32_t voices = 1;      // 1: one voice with legato keys; more: a voice for each note (1..16)
    double bendRange = 2.0;  // semitones of a full pitch bend (0..24)
    bool mpe = false;        // channel 1 the master channel, 2..16 a note each
    double glide = 0.0;      // milliseconds a legato key glides in pitch over, with one voice (0..2000)
};

constexpr int32_t MAX_VOICES = 16;
constexpr double MAX_BEND_RANGE = 24.0;
constexpr double MAX_GLIDE_MS = 2000.0;

// Parses the plain settings text. Never fails: bad or excess lines are skipped.
// Any thread.
EngineSettings parseEngineSettings(std::string_view text);

// Decodes the base64 state value and parses it; a zero byte ends the text. Any thread.
EngineSettings parseEngineSettingsState(std::string_view base64Value);

}  // namespace tolvane
