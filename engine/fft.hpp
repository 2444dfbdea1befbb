#pragma once
// The engine's 2048-point complex transform on split real/imaginary floats: shared tables, a plain
// form (butterflies in double, stored as float) and a fast form in float arithmetic. Both
// directions are unscaled and the forward one negates the sine.
#include <cstdint>

#include "engine/engine_constants.hpp"

namespace tolvane {

struct FftTables {
    uint16_t bitReverse[FFT_SIZE];  // 11-bit index reversal
    float cosine[FFT_SIZE / 2];     // cos(2 pi i / 2048), computed in double
    float sine[FFT_SIZE / 2];       // sin(2 pi i / 2048), computed in double
    float window[FFT_SIZE];         // periodic Hann: 0.5 - 0.5 cos(2 pi i / 2048)
};

enum class FftDirection { Forward, Inverse };

// The process-wide tables, built by the first call (concurrent first calls are safe). Any
// thread; call it once off the audio thread so that the build never happens there.
const FftTables& fftTables();

// Builds every table both transforms use (fftTables and the fast form's twiddles). Any thread.
void fftPrepare();

// Transforms re/im (FFT_SIZE floats each) in place: bit reversal, then radix-2 stages.
// Any thread.
void fftPlain(float* re, float* im, FftDirection direction);

// The transform fftPlain makes, within float rounding, out of place: the output arrays must not
// overlap the input. Picks the AVX2 path when the processor has AVX2 and FMA. Any thread.
void fftFast(const float* inRe, const float* inIm, float* outRe, float* outIm,
             FftDirection direction);

// fftFast forward of the FFT_SIZE frames of a stereo ring (RING floats per channel, frame f at
// f & RING_MASK) from frame `start`, a multiple of 8, each times window[offset]: left in the real
// part, right in the imaginary part. The windowing is done as the frames are read. Any thread.
void fftFastWindowed(const float* left, const float* right, int64_t start, const float* window,
                     float* outRe, float* outIm);

// fftFast without the AVX2 path, the one processors without AVX2 take; for checks. Any thread.
void fftFastDefaultPath(const float* inRe, const float* inIm, float* outRe, float* outIm,
                        FftDirection direction);

}  // namespace tolvane
