#pragma once
// Band-limited reading of a sound at any rate: a Kaiser-windowed sinc of 80 taps (images and
// aliases below -100 dB outside the source's band), read from a table built once per process.
// Used by the offline render; live playback reads linearly.
#include <cstdint>

namespace tolvane {

// The source frames the kernel reaches on either side of a position at step 1 or below.
constexpr int SINC_HALF_WIDTH = 40;
// Above this step (sound frames per output frame) the kernel widens no further.
constexpr double SINC_MAX_STEP = 8.0;

// Builds the shared kernel table if it is not there yet. Non-audio thread (thread-safe).
void prepareBandLimitedKernel();

// The sample of `samples` (frames 0..frames-1, silence outside, not-finite samples as 0) at a
// fractional `position`, low-passed below the lower of the source's and the output's Nyquist
// (`step` sound frames per output frame). With `loop`, frames at or past `to` come back from
// `from` on. Any thread, once the table is prepared.
double bandLimitedSample(const float* samples, int64_t frames, double position, double step,
                         bool loop, int64_t from, int64_t to);

}  // namespace tolvane
