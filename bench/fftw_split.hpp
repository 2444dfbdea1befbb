#pragma once
// A 2048-point single-precision FFTW plan on split real/imaginary arrays, out of place; the
// inverse runs the same plan with real and imaginary parts swapped (unscaled, like the engine's).
#include <fftw3.h>

#include "engine/engine_constants.hpp"

namespace tolvane::bench {

// FFT_SIZE floats aligned the way FFTW's plans expect. Benchmark thread.
class AlignedFloats {
public:
    AlignedFloats() : data_(fftwf_alloc_real(FFT_SIZE)) {
        for (int i = 0; i < FFT_SIZE; ++i) data_[i] = 0.0f;
    }
    ~AlignedFloats() { fftwf_free(data_); }
    AlignedFloats(const AlignedFloats&) = delete;
    AlignedFloats& operator=(const AlignedFloats&) = delete;
    float* data() { return data_; }
    float& operator[](int i) { return data_[i]; }

private:
    float* data_;
};

class FftwSplit {
public:
    // Plans with FFTW_MEASURE on scratch arrays. Benchmark thread.
    FftwSplit() {
        inRe_ = fftwf_alloc_real(FFT_SIZE), inIm_ = fftwf_alloc_real(FFT_SIZE);
        outRe_ = fftwf_alloc_real(FFT_SIZE), outIm_ = fftwf_alloc_real(FFT_SIZE);
        fftwf_iodim dim{FFT_SIZE, 1, 1};
        plan_ = fftwf_plan_guru_split_dft(1, &dim, 0, nullptr, inRe_, inIm_, outRe_, outIm_,
                                          FFTW_MEASURE);
    }
    ~FftwSplit() {
        fftwf_destroy_plan(plan_);
        fftwf_free(inRe_), fftwf_free(inIm_), fftwf_free(outRe_), fftwf_free(outIm_);
    }
    FftwSplit(const FftwSplit&) = delete;
    FftwSplit& operator=(const FftwSplit&) = delete;

    // Forward transform of (inRe, inIm) into (outRe, outIm); arrays from AlignedFloats, aligned
    // like the planning ones. Benchmark thread.
    void forward(float* inRe, float* inIm, float* outRe, float* outIm) const {
        fftwf_execute_split_dft(plan_, inRe, inIm, outRe, outIm);
    }
    // Inverse transform, unscaled. Benchmark thread.
    void inverse(float* inRe, float* inIm, float* outRe, float* outIm) const {
        fftwf_execute_split_dft(plan_, inIm, inRe, outIm, outRe);
    }

private:
    fftwf_plan plan_;
    float *inRe_, *inIm_, *outRe_, *outIm_;
};

}  // namespace tolvane::bench
