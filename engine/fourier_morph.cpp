// One spectral frame: window both sources, transform, blend the bins, transform back and
// overlap-add into the output buffers.
#include "engine/fourier_morph.hpp"

#include <algorithm>

#include "engine/fft.hpp"

namespace tolvane {
namespace {

constexpr double OVERLAP_GAIN = 1.0 / 1.5;  // Hann analysis times Hann synthesis, four-fold
constexpr double FRAME_GAIN = OVERLAP_GAIN / FFT_SIZE;

}  // namespace

SpectralMorph::SpectralMorph()
    : re_(FFT_SIZE), im_(FFT_SIZE), re2_(FFT_SIZE), im2_(FFT_SIZE), inputRe_(FFT_SIZE),
      inputIm_(FFT_SIZE) {
    fftPrepare();
}

void SpectralMorph::windowFrames(const float* left, const float* right, int64_t end) {
    const float* window = fftTables().window;
    const int64_t start = end - FFT_SIZE;
    for (int offset = 0; offset < FFT_SIZE; ++offset) {
        const int64_t i = (start + offset) & RING_MASK;
        inputRe_[offset] = left[i] * window[offset];
        inputIm_[offset] = right[i] * window[offset];
    }
}

void SpectralMorph::makeFrame(const float* firstLeft, const float* firstRight,
                              const float* secondLeft, const float* secondRight, int64_t end,
                              int32_t type, double amount, int64_t outFrame, float* overlapLeft,
                              float* overlapRight) {
    windowFrames(firstLeft, firstRight, end);
    fftFast(inputRe_.data(), inputIm_.data(), re_.data(), im_.data(), FftDirection::Forward);
    windowFrames(secondLeft, secondRight, end);
    fftFast(inputRe_.data(), inputIm_.data(), re2_.data(), im2_.data(), FftDirection::Forward);

    blendSpectra(re_.data(), im_.data(), re2_.data(), im2_.data(), type, amount, bins_,
                 inputRe_.data(), inputIm_.data());
    fftFast(inputRe_.data(), inputIm_.data(), re_.data(), im_.data(), FftDirection::Inverse);

    const float* window = fftTables().window;
    const int64_t start = end - FFT_SIZE;
    // Frames before outFrame have been played already.
    const int first = static_cast<int>(std::clamp<int64_t>(outFrame - start, 0, FFT_SIZE));
    for (int offset = first; offset < FFT_SIZE; ++offset) {
        const int64_t i = (start + offset) & RING_MASK;
        const double w = window[offset];
        overlapLeft[i] = static_cast<float>(overlapLeft[i] + re_[offset] * w * FRAME_GAIN);
        overlapRight[i] = static_cast<float>(overlapRight[i] + im_[offset] * w * FRAME_GAIN);
    }
}

}  // namespace tolvane
