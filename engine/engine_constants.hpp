#pragma once
// Sizes and fixed numbers shared by the parts of the morph engine.
#include <cstdint>

namespace tolvane {

constexpr int FFT_SIZE = 2048;         // spectral frame length and look-ahead at a note start
constexpr int HOP = 512;               // frames between spectral frames
constexpr int FFT_BINS = FFT_SIZE / 2 + 1;
constexpr int RING = 16384;            // frames per look-ahead ring channel (power of two)
constexpr int64_t RING_MASK = RING - 1;
constexpr int SLOT_COUNT = 8;          // source slots, Sound A to Sound H
constexpr int MAX_TRANSITIONS = 7;
constexpr int TABLE_CAPACITY = 257;    // curve table points per transition
constexpr int ROOT_KEY = 60;           // key that plays sources untransposed
constexpr int HELD_KEY_CAPACITY = 128;
// Free timing follows the Morph control through a one-pole smoother, frame by frame: its time
// constant is 30 ms (63 % of a step after 30 ms, 99 % after 138 ms), whatever the host's blocks.
constexpr double MORPH_SMOOTHING_SECONDS = 0.03;
// A new note that restarts a sounding voice fades the old one out over 5 ms (raised cosine)
// while the new one fades in.
constexpr double RETRIGGER_FADE_SECONDS = 0.005;

enum TransitionType : int32_t {
    Crossfade = 0,
    Spectral = 1,
    Vocoder = 2,
    Granular = 3,
    Rhythmic = 4,
};

}  // namespace tolvane
