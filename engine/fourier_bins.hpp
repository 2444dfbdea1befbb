#pragma once
// Bin-by-bin blending of two sources' spectra: each forward spectrum carries a stereo frame (left
// in the real part, right in the imaginary part); the result is the packed spectrum of the
// blended stereo frame, ready for the inverse transform, and each channel's loudness gain.
#include <array>
#include <cstdint>
#include <vector>

#include "engine/engine_constants.hpp"

namespace tolvane {

// Work buffers of one blend: the Vocoder's levels, envelopes and envelope ratios, and what each
// pass of the blend leaves for the next. Allocated once.
struct SpectralBinBuffers {
    // Allocates every buffer. Non-audio thread.
    SpectralBinBuffers();

    // FFT_BINS entries each, in the order first left, first right, second left, second right;
    // the prefix sums have one more.
    std::array<std::vector<float>, 4> levels, envelopes, prefix;
    std::array<std::vector<float>, 2> ratios;  // left, right: envelope A over guarded envelope B
    // Per channel (left, right): the sum of the blend's terms over the used bin's, the lane masks
    // of the bins taken from the second source (as floats' bits), and the logarithm of the scale
    // (first the part the Vocoder adds to it).
    std::array<std::vector<float>, 2> terms, useSecond, exponents;
    // Each bin's envelope neighbourhood: x = floor(k * 0.06), the first bin, one past the last,
    // and the count as a float; below envelopeLanesEnd (from bin 8 on) no neighbourhood reaches
    // past bin 1024.
    std::vector<int32_t> envelopeWidth, envelopeLow, envelopeEnd;
    std::vector<float> envelopeCount;
    int envelopeLanesEnd = 8;
};

// Each channel's loudness gain: the blend raises the channel toward the sources' blended energy,
// at most fourfold.
struct ChannelGains {
    double left = 1.0, right = 1.0;
};

// Blends spectrum (re, im) of the first source with (re2, im2) of the second at `amount` by the
// Vocoder rule when type is Vocoder, else by the Spectral rule, and writes the packed spectrum
// of the result to outRe/outIm (FFT_SIZE floats each) before the loudness gains, which it
// returns: the inverse transform keeps the channels apart (left in the real part, right in the
// imaginary part), so they are applied to its output. Allocates nothing. Audio thread.
ChannelGains blendSpectra(const float* re, const float* im, const float* re2, const float* im2,
                          int32_t type, double amount, SpectralBinBuffers& buffers, float* outRe,
                          float* outIm);

// blendSpectra without the AVX2 path, the one processors without AVX2 and FMA take; for checks.
// Audio thread.
ChannelGains blendSpectraDefaultPath(const float* re, const float* im, const float* re2,
                                     const float* im2, int32_t type, double amount,
                                     SpectralBinBuffers& buffers, float* outRe, float* outIm);

// blendLevels(a, b, s) as the Spectral rule computes it in the frame, from the powers a^2 and
// b^2 (for checks). Any thread.
float blendLevelFromPowers(float powerA, float powerB, float s);

// The mean of levels[low..high] around each bin k, with x = floor(k * 0.06), low = max(0, k - x
// - 1) and high = min(1024, k + x + 1), from prefix sums in float (prefix has FFT_BINS + 1
// entries). Any thread.
void envelopeOf(const float* levels, float* prefix, float* envelope);

}  // namespace tolvane
