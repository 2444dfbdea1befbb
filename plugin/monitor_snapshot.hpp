#pragma once
// What the audio thread publishes for the editor about 45 times a second.
#include <cstdint>

namespace tolvane {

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
};

}  // namespace tolvane
