#pragma once
#include <cstdint>

namespace tolvane {

// One note event inside an audio block.
struct NoteEvent {
    enum Kind : int32_t { NoteOn = 0, NoteOff = 1, AllNotesOff = 2, AllSoundOff = 3 };
    int32_t kind = NoteOn;
    uint32_t frame = 0;     // offset within the block
    int32_t note = 0;       // MIDI key 0..127
    double velocity = 0.0;  // 0..1
};

}  // namespace tolvane
