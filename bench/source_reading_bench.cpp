// The reading of one stereo source alone, frames per second into a ring: at a step of 1 (whole
// frames), at steps below 1 (0.25, 22,050 Hz at 48 kHz, 0.999), at steps that widen the kernel
// (a fifth and two octaves up), and bent across a step of 1 in every run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "bench_stats.hpp"
#include "engine/engine_constants.hpp"
#include "engine/source_reading.hpp"

namespace tolvane::bench {
namespace {

constexpr int64_t RUN = 512;

// The step at its start and its change per frame: a constant step, or a bend in every run.
void readAt(benchmark::State& state, double step, double change) {
    const int64_t frames = 10 * 48000;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    std::vector<float> left(frames), right(frames);
    for (int64_t i = 0; i < frames; ++i) left[i] = noise(rng), right[i] = noise(rng);
    SourceView view;
    view.left = left.data(), view.right = right.data(), view.frames = frames;
    std::vector<float> ringL(RING), ringR(RING);
    prepareSourceReading();
    double position = 0.0;
    int64_t g = 0;
    for (auto _ : state) {
        position = readSource(view, position, 0, frames, true, step, change, 1.0, ringL.data(), ringR.data(), g, RUN);
        g += RUN;
        benchmark::DoNotOptimize(ringL.data());
        benchmark::ClobberMemory();
    }
    state.counters["frames"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * RUN, benchmark::Counter::kIsRate);
}

void ReadSource(benchmark::State& state) { readAt(state, static_cast<double>(state.range(0)) / 1e6, 0.0); }

// A bend across each run of 512 frames from a step of 0.97 to 1.03 (half a semitone either side).
void ReadSourceBent(benchmark::State& state) { readAt(state, 0.97, 0.06 / RUN); }

BENCHMARK(ReadSourceBent)->UseRealTime()->Apply(addMinimum);

// Steps in millionths: 1, 0.25, 22050 / 48000, 0.999, a fifth up, two octaves up.
BENCHMARK(ReadSource)
    ->ArgName("step_e6")
    ->Arg(1000000)
    ->Arg(250000)
    ->Arg(459375)
    ->Arg(999000)
    ->Arg(1498307)
    ->Arg(4000000)
    ->UseRealTime()
    ->Apply(addMinimum);

}  // namespace
}  // namespace tolvane::bench
