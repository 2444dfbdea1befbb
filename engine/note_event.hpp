#pragma once
#include <cstdint>

namespace tolvane {

// One event inside an audio block: a note, or a performer's controller as MIDI carries it.
struct NoteEvent {
    enum Kind : int32_t {
        NoteOn = 0,
        NoteOff = 1,
        AllNotesOff = 2,
        AllSoundOff = 3,
        Controller = 4,       // note: the controller number, value: 0..127
        PitchBend = 5,        // value: 0..16383, 8192 the centre
        ChannelPressure = 6,  // value: 0..127
        PolyPressure = 7,     // note: the key, value: 0..127
    };
    int32_t kind = NoteOn;
    uint32_t frame = 0;     // offset within the block
    int32_t note = 0;       // MIDI key 0..127 (the controller number for Controller)
    double velocity = 0.0;  // 0..1 (notes)
    int32_t channel = 0;    // MIDI channel 0..15
    int32_t value = 0;      // the controller's, bend's or pressure's data
};

}  // namespace tolvane
