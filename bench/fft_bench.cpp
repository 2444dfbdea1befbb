// One 2048-point transform: the plain form, the fast form and FFTW's split transform.
#include <benchmark/benchmark.h>

#include <random>

#include "bench_stats.hpp"
#include "engine/fft.hpp"
#include "fftw_split.hpp"

namespace tolvane::bench {
namespace {

// The fixed seed gives all three benchmarks the same noise, so their times compare like with like;
// both arrays need room for FFT_SIZE floats.
void fillNoise(float* re, float* im) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    for (int i = 0; i < FFT_SIZE; ++i) re[i] = d(rng), im[i] = d(rng);
}

// The copy that restores the input is inside the timed loop and counts towards this figure; the
// other two benchmarks work out of place and have no such step.
void TransformPlain(benchmark::State& state) {
    AlignedFloats source[2], re, im;
    fillNoise(source[0].data(), source[1].data());
    for (auto _ : state) {
        // The plain form works in place: start each run from the same input.
        for (int i = 0; i < FFT_SIZE; ++i) re[i] = source[0][i], im[i] = source[1][i];
        fftPlain(re.data(), im.data(), FftDirection::Forward);
        benchmark::DoNotOptimize(re.data());
        benchmark::ClobberMemory();
    }
}

void TransformFast(benchmark::State& state) {
    AlignedFloats inRe, inIm, outRe, outIm;
    fillNoise(inRe.data(), inIm.data());
    // Called once before the loop, so its cost stays out of the measured time.
    fftPrepare();
    for (auto _ : state) {
        fftFast(inRe.data(), inIm.data(), outRe.data(), outIm.data(), FftDirection::Forward);
        benchmark::DoNotOptimize(outRe.data());
        benchmark::ClobberMemory();
    }
}

void TransformFftw(benchmark::State& state) {
    // The constructor plans here, outside the timing, on scratch arrays of its own. The plan then
    // runs on other arrays, which must be aligned like those and keep input and output apart.
    FftwSplit fftw;
    AlignedFloats inRe, inIm, outRe, outIm;
    fillNoise(inRe.data(), inIm.data());
    for (auto _ : state) {
        fftw.forward(inRe.data(), inIm.data(), outRe.data(), outIm.data());
        benchmark::DoNotOptimize(outRe.data());
        benchmark::ClobberMemory();
    }
}

BENCHMARK(TransformPlain)->Apply(addMinimum);
BENCHMARK(TransformFast)->Apply(addMinimum);
BENCHMARK(TransformFftw)->Apply(addMinimum);

}  // namespace
}  // namespace tolvane::bench
