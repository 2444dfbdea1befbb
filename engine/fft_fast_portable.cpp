// The fast transform for compilers that cannot build the vector form (clang: see fft_fast.cpp):
// the plain transform, out of place. Same results by definition.
#if defined(__clang__)
#include <algorithm>

#include "engine/fft.hpp"

namespace tolvane {

void fftPrepare() { (void)fftTables(); }

void fftFast(const float* inRe, const float* inIm, float* outRe, float* outIm, FftDirection direction) {
    std::copy(inRe, inRe + FFT_SIZE, outRe);
    std::copy(inIm, inIm + FFT_SIZE, outIm);
    fftPlain(outRe, outIm, direction);
}

void fftFastDefaultPath(const float* inRe, const float* inIm, float* outRe, float* outIm,
                        FftDirection direction) {
    fftFast(inRe, inIm, outRe, outIm, direction);
}

}  // namespace tolvane
#endif
