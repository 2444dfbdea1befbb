#pragma once
// The kernel every source is read through: a Kaiser-windowed sinc (β 10) reaching 40 source
// frames either side of the reading position, kept as float tables built once per process. At a
// step of 1 or below (the sound read at or below its rate) it passes the source's band flat to
// 0.466 of its rate (within 0.01 dB) and its stopband, below -99 dB, begins at 0.54 of it, so
// every image of content below 0.46 of the source's rate falls there. Read faster than its
// rate, the kernel widens with the step so that its stopband begins at or below the output's
// Nyquist: one of SINC_WIDENINGS_PER_OCTAVE widenings per octave, the next above the step's.
#include <cstddef>
#include <memory>

namespace tolvane {

// The source frames the kernel reaches on either side of a position at a widening of 1.
constexpr int SINC_HALF_WIDTH = 40;
constexpr int SINC_TAPS = 2 * SINC_HALF_WIDTH;
// Table rows per source frame at a widening of 1 (fewer, in proportion, for a widened kernel);
// between two rows each weight is a quadratic in the fraction of the way.
constexpr int SINC_PHASES = 64;
// Where the stopband begins, as a share of the rate the kernel reads at (0.5 is its Nyquist).
constexpr double SINC_STOPBAND = 0.54;
// Above this step (sound frames per output frame) the kernel widens no further: up to +24
// semitones for a sound at twice the output's rate, +36 for one at the output's rate.
constexpr double SINC_MAX_STEP = 8.0;
// The widenings tabled: 2^(b / SINC_WIDENINGS_PER_OCTAVE) for b = 0 .. SINC_WIDENINGS - 1, the
// last the first at or above the widest (SINC_MAX_STEP × 2 × SINC_STOPBAND).
constexpr int SINC_WIDENINGS_PER_OCTAVE = 16;
constexpr int SINC_WIDENINGS = 51;
// The widest kernel's taps, in whole lanes of eight.
constexpr int SINC_MAX_TAPS = 704;
// Floats per lane of eight taps in a row: the eight weights at the row's phase, then the eight
// first-order and the eight second-order terms of the quadratic to the next row.
constexpr int SINC_LANE_FLOATS = 24;

// One widening's polyphase table. Row p (0 .. phases - 1) of a frame at the position i + φ
// (i whole, p = floor(φ × phases), f = φ × phases - p) weights the sound's frames
// i - (taps / 2 - 1) + n, n = 0 .. taps - 1: tap n's weight is a + f (b + f c) from lane n / 8 of
// the row, the kernel k((n - (taps / 2 - 1) - φ) / widening) / widening to within float rounding.
struct SincBank {
    double widening = 1.0;
    double topStep = 0.0;  // the largest step read through this widening (the next one above it)
    int phases = SINC_PHASES;
    int taps = SINC_TAPS;
    const float* rows = nullptr;  // phases × (taps / 8) × SINC_LANE_FLOATS floats, 64-byte aligned

    const float* row(int p) const { return rows + static_cast<std::ptrdiff_t>(p) * (taps / 8) * SINC_LANE_FLOATS; }
    int before() const { return taps / 2 - 1; }  // the taps before the position's frame
};

struct SincTables {
    SincBank banks[SINC_WIDENINGS];
    std::unique_ptr<float[]> storage;  // every bank's rows
    std::size_t floats = 0;            // how many they hold
};

// The shared tables, built by the first call (thread-safe); later calls only read them. The
// engine asks for them at construction, so the audio thread never builds them. Any thread.
const SincTables& sincTables();

// The kernel at a distance in source frames, at a widening of 1, in double: the values the
// tables hold (1 at 0, 0 at every other whole frame and from SINC_HALF_WIDTH on). Any thread.
double sincKernel(double distance);

// The widening a step asks for: 1 up to a step of 1, then the step times up to
// 2 × SINC_STOPBAND (reached at that step), the step counted at most SINC_MAX_STEP. Any thread.
double sincExactWidening(double step);

// The tabled widening a step is read through: the first at or above sincExactWidening(step).
// Any thread; the tables must be built (sincTables) for the last two.
int sincBankOf(double step);
double sincWidening(double step);

}  // namespace tolvane
