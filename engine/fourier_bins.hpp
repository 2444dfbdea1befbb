#pragma once
// Bin-by-bin blending of two sources' spectra: each forward spectrum carries a stereo frame (left
// in the real part, right in the imaginary part); the result is the packed spectrum of the
// blended stereo frame, ready for the inverse transform.
#include <cstdint>
#include <vector>

#include "engine/engine_constants.hpp"

namespace tolvane {

// Work buffers of one blend, FFT_BINS entries each (prefix one more). Allocated once.
struct SpectralBinBuffers {
    // Allocates every buffer. Non-audio thread.
    SpectralBinBuffers();

    std::vector<double> binARe, binAIm, binBRe, binBIm;  // one channel's bins of each source
    std::vector<double> powerA, powerB;                  // their squared lengths
    std::vector<double> levelA, levelB, logA, logB;      // their lengths and log lengths (Vocoder)
    std::vector<float> levelsA, levelsB, envelopeA, envelopeB, prefix, prefixB;
    std::vector<float> outLeftRe, outLeftIm, outRightRe, outRightIm;
    // Each bin's envelope neighbourhood: first bin, one past the last, and the count as a float.
    std::vector<int32_t> envelopeLow, envelopeEnd;
    std::vector<float> envelopeCount;
};

// Blends spectrum (re, im) of the first source with (re2, im2) of the second at `amount` by the
// Vocoder rule when type is Vocoder, else by the Spectral rule, with the loudness correction,
// and writes the packed result to outRe/outIm (FFT_SIZE floats each). Allocates nothing.
// Audio thread.
void blendSpectra(const float* re, const float* im, const float* re2, const float* im2,
                  int32_t type, double amount, SpectralBinBuffers& buffers, float* outRe,
                  float* outIm);

// The mean of levels[low..high] around each bin k, with x = floor(k * 0.06), low = max(0, k - x
// - 1) and high = min(1024, k + x + 1), from prefix sums in float (prefix has FFT_BINS + 1
// entries). Any thread.
void envelopeOf(const float* levels, float* prefix, float* envelope);

}  // namespace tolvane
