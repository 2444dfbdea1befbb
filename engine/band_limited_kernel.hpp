#pragma once
// The kernel every source is read through: a Kaiser-windowed sinc (β 10) reaching 40 source
// frames either side of the reading position, kept as float tables built once per process. At a
// step of 1 or below (the sound read at or below its rate) it passes the source's band flat to
// 0.466 of its rate (within 0.01 dB) and its stopband, below -99 dB, begins at 0.54 of it, so
// every image of content below 0.46 of the source's rate falls there. Read faster than its
// rate, the kernel widens with the step so that its stopband begins at the output's Nyquist.
#include <cstdint>

namespace tolvane {

// The source frames the kernel reaches on either side of a position at a widening of 1.
constexpr int SINC_HALF_WIDTH = 40;
constexpr int SINC_TAPS = 2 * SINC_HALF_WIDTH;
// Table points per source frame; the kernel is read between them linearly.
constexpr int SINC_PHASES = 1024;
// Where the stopband begins, as a share of the rate the kernel reads at (0.5 is its Nyquist).
constexpr double SINC_STOPBAND = 0.54;
// Above this step (sound frames per output frame) the kernel widens no further: up to +24
// semitones for a sound at twice the output's rate, +36 for one at the output's rate.
constexpr double SINC_MAX_STEP = 8.0;
// The widest kernel's taps, in whole lanes of eight.
constexpr int SINC_MAX_TAPS = 752;
static_assert(SINC_MAX_TAPS % 8 == 0 &&
                  SINC_MAX_TAPS >= 2 * (SINC_HALF_WIDTH * SINC_MAX_STEP * (2.0 * SINC_STOPBAND) + 9),
              "the widest kernel fits, each side in whole lanes");

struct SincTables {
    // The polyphase table: row p (0..SINC_PHASES) holds the kernel at the distances
    // n - (SINC_HALF_WIDTH - 1) - p / SINC_PHASES from the position, n = 0..SINC_TAPS - 1.
    float rows[(SINC_PHASES + 1) * SINC_TAPS];
    // The kernel's right half at the distances j / SINC_PHASES, j = 0..HALF_POINTS - 1, zero from
    // SINC_HALF_WIDTH on (the kernel is even) and far enough for the lanes of a widened kernel
    // past its reach, as pairs: half[2j] is the value at j and half[2j + 1] the step to j + 1.
    static constexpr int HALF_POINTS = (SINC_HALF_WIDTH + 10) * SINC_PHASES;
    float half[2 * HALF_POINTS];
};

// The shared tables, built by the first call (thread-safe); later calls only read them. The
// engine asks for them at construction, so the audio thread never builds them. Any thread.
const SincTables& sincTables();

// The kernel at a distance in source frames, at a widening of 1, in double: the values the
// tables hold (1 at 0, 0 at every other whole frame and from SINC_HALF_WIDTH on). Any thread.
double sincKernel(double distance);

// How far the kernel widens for a step: 1 up to a step of 1, then the step times up to
// 2 × SINC_STOPBAND (reached at that step), the step counted at most SINC_MAX_STEP, and rounded
// up so that SINC_PHASES / widening (table points per sound frame) is whole. Any thread.
double sincWidening(double step);

}  // namespace tolvane
