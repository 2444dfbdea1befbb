#pragma once
// Spectral and vocoder blending of two sources, one overlap-added frame at a time.
#include <cstdint>
#include <vector>

#include "engine/engine_constants.hpp"
#include "engine/fourier_bins.hpp"

namespace tolvane {

class SpectralMorph {
public:
    // Allocates the per-engine buffers; the shared transform tables are built on first use.
    // Non-audio thread.
    SpectralMorph();

    // Makes the spectral frame that ends at timeline frame `end` (a multiple of HOP): reads the
    // FFT_SIZE frames before it from the two sources' rings (RING floats each, indexed by frame
    // masked with RING_MASK), blends them by `type` (Vocoder, else the Spectral rule) at `amount`,
    // and overlap-adds the result into overlapLeft/overlapRight (RING floats, same indexing),
    // skipping frames before `outFrame`. Allocates nothing. Audio thread.
    void makeFrame(const float* firstLeft, const float* firstRight, const float* secondLeft,
                   const float* secondRight, int64_t end, int32_t type, double amount,
                   int64_t outFrame, float* overlapLeft, float* overlapRight);

private:
    std::vector<float> re_, im_, re2_, im2_;  // the sources' spectra, then the output frame
    std::vector<float> blendRe_, blendIm_;    // the packed blend, the inverse transform's input
    SpectralBinBuffers bins_;
};

// The steps of a frame around its transforms and blend, for makeFrame and its measurements.

// Windows the FFT_SIZE frames of a stereo ring (RING floats per channel) that end at `end`, a
// multiple of 8, into re (left) and im (right). Allocates nothing. Any thread.
void windowFrame(const float* left, const float* right, int64_t end, float* re, float* im);

// Overlap-adds the inverse transform of a frame ending at `end` (a multiple of 8): its real part
// (left) and imaginary part (right), windowed, scaled by the overlap gain and each channel's
// loudness gain, into the output rings from frame `outFrame` on. Allocates nothing. Any thread.
void overlapAddFrame(const float* re, const float* im, int64_t end, int64_t outFrame,
                     const ChannelGains& gains, float* overlapLeft, float* overlapRight);

}  // namespace tolvane
