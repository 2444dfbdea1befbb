// One whole spectral frame: the engine's makeFrame against the same frame built on FFTW's
// transforms (the engine's windowing, bin blend and overlap-add).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "bench_stats.hpp"
#include "engine/fft.hpp"
#include "engine/fourier_bins.hpp"
#include "engine/fourier_morph.hpp"
#include "fftw_split.hpp"

namespace tolvane::bench {
namespace {

constexpr double AMOUNT = 0.37;

struct FrameInputs {
    std::vector<float> firstLeft, firstRight, secondLeft, secondRight;
    std::vector<float> overlapLeft = std::vector<float>(RING);
    std::vector<float> overlapRight = std::vector<float>(RING);

    FrameInputs() {
        std::mt19937 rng(9);
        std::uniform_real_distribution<float> noise(-0.1f, 0.1f);
        for (std::vector<float>* ring : {&firstLeft, &firstRight, &secondLeft, &secondRight}) {
            ring->resize(RING);
            const double hz = 100.0 + 400.0 * (ring - &firstLeft);
            for (int n = 0; n < RING; ++n) {
                (*ring)[n] = static_cast<float>(0.4 * std::sin(2.0 * M_PI * hz * n / 48000.0)) +
                             noise(rng);
            }
        }
    }
};

void SpectralFrameEngine(benchmark::State& state) {
    FrameInputs in;
    SpectralMorph morph;
    const int32_t type = static_cast<int32_t>(state.range(0));
    int64_t end = FFT_SIZE;
    for (auto _ : state) {
        morph.makeFrame(in.firstLeft.data(), in.firstRight.data(), in.secondLeft.data(),
                        in.secondRight.data(), end, type, AMOUNT, 0, in.overlapLeft.data(),
                        in.overlapRight.data());
        end += HOP;
        benchmark::ClobberMemory();
    }
}

void SpectralFrameFftw(benchmark::State& state) {
    FrameInputs in;
    FftwSplit fftw;
    SpectralBinBuffers bins;
    AlignedFloats inRe, inIm, aRe, aIm, bRe, bIm, outRe, outIm;
    const int32_t type = static_cast<int32_t>(state.range(0));
    int64_t end = FFT_SIZE;
    for (auto _ : state) {
        windowFrame(in.firstLeft.data(), in.firstRight.data(), end, inRe.data(), inIm.data());
        fftw.forward(inRe.data(), inIm.data(), aRe.data(), aIm.data());
        windowFrame(in.secondLeft.data(), in.secondRight.data(), end, inRe.data(), inIm.data());
        fftw.forward(inRe.data(), inIm.data(), bRe.data(), bIm.data());
        const ChannelGains gains = blendSpectra(aRe.data(), aIm.data(), bRe.data(), bIm.data(), type,
                                                AMOUNT, bins, inRe.data(), inIm.data());
        fftw.inverse(inRe.data(), inIm.data(), outRe.data(), outIm.data());
        overlapAddFrame(outRe.data(), outIm.data(), end, 0, gains, in.overlapLeft.data(),
                        in.overlapRight.data());
        end += HOP;
        benchmark::ClobberMemory();
    }
}

BENCHMARK(SpectralFrameEngine)->Arg(Spectral)->Arg(Vocoder)->Apply(addMinimum);
BENCHMARK(SpectralFrameFftw)->Arg(Spectral)->Arg(Vocoder)->Apply(addMinimum);

}  // namespace
}  // namespace tolvane::bench
