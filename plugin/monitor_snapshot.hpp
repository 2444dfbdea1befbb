#pragma once
// What the audio thread publishes for the editor about 45 times a second.
#include <array>
#include <cstdint>

#include "engine/engine_settings.hpp"

namespace tolvane {

// Where one sounding voice plays.
struct VoiceMark {
    double position = 0.0;  // share 0..1 of the timeline
    double amount = 0.0;
    int32_t segment = 0;
};

struct MonitorSnapshot {
    bool playing = false;
    double position = -1.0;  // share 0..1 of the timeline now sounding; -1 when not playing
    double amount = 0.0;
    int32_t segment = 0;
    float meterLeft = 0.0f;
    float meterRight = 0.0f;
    float inputLeft = 0.0f;   // sidechain peaks since the last snapshot
    float inputRight = 0.0f;
    double tempo = 120.0;
    double sampleRate = 48000.0;
    bool hostPlaying = false;
    double recorded = -1.0;   // seconds in the recorder; -1 when not recording and nothing recorded
    // Every sounding voice, oldest note first (position, amount and segment above are the newest's).
    int32_t voiceCount = 0;
    std::array<VoiceMark, MAX_VOICES> voices{};
};

}  // namespace tolvane
