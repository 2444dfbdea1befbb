// One spectral frame: window both sources, transform, blend the bins, transform back and
// overlap-add into the output buffers.
#include "engine/fourier_morph.hpp"

#include <algorithm>

#include "engine/fft.hpp"
#include "engine/simd_paths.hpp"

namespace tolvane {
namespace {

constexpr double OVERLAP_GAIN = 1.0 / 1.5;  // Hann analysis times Hann synthesis, four-fold
constexpr double FRAME_GAIN = OVERLAP_GAIN / FFT_SIZE;

// The synthesis window: the Hann window times the frame gain, built once.
const float* synthesisWindow() {
    static const std::vector<float> table = [] {
        std::vector<float> t(FFT_SIZE);
        const float* window = fftTables().window;
        for (int i = 0; i < FFT_SIZE; ++i) t[i] = static_cast<float>(window[i] * FRAME_GAIN);
        return t;
    }();
    return table.data();
}

}  // namespace

SpectralMorph::SpectralMorph()
    : re_(FFT_SIZE), im_(FFT_SIZE), re2_(FFT_SIZE), im2_(FFT_SIZE), blendRe_(FFT_SIZE),
      blendIm_(FFT_SIZE) {
    fftPrepare();
    synthesisWindow();
}

void windowFrame(const float* left, const float* right, int64_t end, float* re, float* im) {
    const float* window = fftTables().window;
    const int64_t start = end - FFT_SIZE;
    for (int offset = 0; offset < FFT_SIZE; offset += 8) {
        const int64_t i = (start + offset) & RING_MASK;  // eight frames in a row: RING is a multiple of 8
        const Float8 w = load8(window + offset);
        store8(re + offset, load8(left + i) * w);
        store8(im + offset, load8(right + i) * w);
    }
}

void overlapAddFrame(const float* re, const float* im, int64_t end, int64_t outFrame,
                     const ChannelGains& gains, float* overlapLeft, float* overlapRight) {
    const float* window = synthesisWindow();
    const float gainLeft = static_cast<float>(gains.left), gainRight = static_cast<float>(gains.right);
    const int64_t start = end - FFT_SIZE;
    // Frames before outFrame have been played already.
    const int first = static_cast<int>(std::clamp<int64_t>(outFrame - start, 0, FFT_SIZE));
    int offset = first;
    for (; offset < FFT_SIZE && offset % 8 != 0; ++offset) {
        const int64_t i = (start + offset) & RING_MASK;
        overlapLeft[i] += re[offset] * window[offset] * gainLeft;
        overlapRight[i] += im[offset] * window[offset] * gainRight;
    }
    for (; offset < FFT_SIZE; offset += 8) {
        const int64_t i = (start + offset) & RING_MASK;
        const Float8 w = load8(window + offset);
        store8(overlapLeft + i, load8(overlapLeft + i) + load8(re + offset) * w * gainLeft);
        store8(overlapRight + i, load8(overlapRight + i) + load8(im + offset) * w * gainRight);
    }
}

void SpectralMorph::makeFrame(const float* firstLeft, const float* firstRight,
                              const float* secondLeft, const float* secondRight, int64_t end,
                              int32_t type, double amount, int64_t outFrame, float* overlapLeft,
                              float* overlapRight) {
    const float* window = fftTables().window;
    fftFastWindowed(firstLeft, firstRight, end - FFT_SIZE, window, re_.data(), im_.data());
    fftFastWindowed(secondLeft, secondRight, end - FFT_SIZE, window, re2_.data(), im2_.data());

    const ChannelGains gains = blendSpectra(re_.data(), im_.data(), re2_.data(), im2_.data(), type,
                                            amount, bins_, blendRe_.data(), blendIm_.data());
    fftFast(blendRe_.data(), blendIm_.data(), re_.data(), im_.data(), FftDirection::Inverse);
    overlapAddFrame(re_.data(), im_.data(), end, outFrame, gains, overlapLeft, overlapRight);
}

}  // namespace tolvane
