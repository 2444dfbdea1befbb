// The engine's render speed per transition type, as a real-time factor: 48 kHz, 512-frame
// blocks, two stereo sources of three seconds of tones and noise, one held note; the sources at
// the output's rate, at 22,050 Hz, and a fifth up.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include "bench_stats.hpp"
#include "engine/morph_engine.hpp"

namespace tolvane::bench {
namespace {

constexpr double RATE = 48000.0;
constexpr uint32_t BLOCK = 512;

// Three seconds of a tone and its fifth with noise, recorded at `rate`.
struct StereoSound {
    std::vector<float> left, right;
    double rate;

    StereoSound(double hz, unsigned seed, double soundRate = RATE) : rate(soundRate) {
        const int frames = static_cast<int>(3 * rate);
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> noise(-0.1f, 0.1f);
        left.resize(frames), right.resize(frames);
        for (int n = 0; n < frames; ++n) {
            left[n] = static_cast<float>(0.4 * std::sin(2.0 * M_PI * hz * n / rate)) + noise(rng);
            right[n] = static_cast<float>(0.4 * std::sin(2.0 * M_PI * 1.5 * hz * n / rate)) + noise(rng);
        }
    }

    SourceView view() const {
        SourceView v;
        v.left = left.data(), v.right = right.data();
        v.frames = static_cast<int64_t>(left.size());
        v.rate = rate;
        return v;
    }
};

// Two sources recorded at `soundRate` and played `pitch` semitones up.
void renderWith(benchmark::State& state, double soundRate, double pitch) {
    const StereoSound first(220.0, 1, soundRate), second(330.0, 2, soundRate);
    MorphEngine engine(RATE);
    EngineSettings settings;
    settings.sourceCount = 2;
    settings.transitionCount = 1;
    settings.transitions[0].type = static_cast<int32_t>(state.range(0));
    settings.sources[0].pitch = pitch;
    settings.sources[1].pitch = pitch;
    engine.setSettings(settings);
    engine.setSource(0, first.view());
    engine.setSource(1, second.view());
    std::vector<float> left(BLOCK), right(BLOCK);
    NoteEvent note;
    note.kind = NoteEvent::NoteOn;
    note.note = ROOT_KEY;
    note.velocity = 1.0;
    engine.process(left.data(), right.data(), BLOCK, &note, 1);
    for (auto _ : state) {
        engine.process(left.data(), right.data(), BLOCK, nullptr, 0);
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    // Seconds of audio per second of work.
    state.counters["realtime"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * BLOCK / RATE, benchmark::Counter::kIsRate);
}

// Sources at the output's rate: every frame falls on a sample.
void Render(benchmark::State& state) { renderWith(state, RATE, 0.0); }

// Sources at 22,050 Hz, as the factory sounds: every frame goes through the kernel.
void RenderResampled(benchmark::State& state) { renderWith(state, 22050.0, 0.0); }

// Sources at the output's rate read a fifth up: the kernel widens with the step.
void RenderFifthUp(benchmark::State& state) { renderWith(state, RATE, 7.0); }

BENCHMARK(Render)
    ->ArgName("type")
    ->Arg(Crossfade)
    ->Arg(Spectral)
    ->Arg(Vocoder)
    ->Arg(Granular)
    ->Arg(Rhythmic)
    ->UseRealTime()
    ->Apply(addMinimum);

BENCHMARK(RenderResampled)
    ->ArgName("type")
    ->Arg(Crossfade)
    ->Arg(Spectral)
    ->Arg(Vocoder)
    ->Arg(Granular)
    ->Arg(Rhythmic)
    ->UseRealTime()
    ->Apply(addMinimum);

BENCHMARK(RenderFifthUp)
    ->ArgName("type")
    ->Arg(Crossfade)
    ->Arg(Spectral)
    ->UseRealTime()
    ->Apply(addMinimum);

// The worst case of one audio block while Morph moves every block in Free timing (each move makes
// the look-ahead again): four sources, three transitions of one type, the block size as given.
// Reports the slowest and the mean block against the block's duration, in microseconds.
void MorphEveryBlock(benchmark::State& state) {
    const StereoSound a(220.0, 1), b(330.0, 2), c(275.0, 3), d(410.0, 4);
    const auto type = static_cast<int32_t>(state.range(0));
    const auto block = static_cast<uint32_t>(state.range(1));
    MorphEngine engine(RATE);
    EngineSettings settings;
    settings.params[ParamSync] = 0.0;
    settings.sourceCount = 4;
    settings.transitionCount = 3;
    for (int k = 0; k < 3; ++k) settings.transitions[static_cast<std::size_t>(k)].type = type;
    engine.setSettings(settings);
    engine.setSource(0, a.view());
    engine.setSource(1, b.view());
    engine.setSource(2, c.view());
    engine.setSource(3, d.view());
    std::vector<float> left(block), right(block);
    NoteEvent note;
    note.kind = NoteEvent::NoteOn;
    note.note = ROOT_KEY;
    note.velocity = 1.0;
    engine.process(left.data(), right.data(), block, &note, 1);
    double slowest = 0.0, sum = 0.0;
    int64_t blocks = 0;
    std::vector<double> times;
    times.reserve(1 << 20);
    for (auto _ : state) {
        // Morph sweeps up and down over two seconds, a new value every block.
        const double t = static_cast<double>(blocks * block) / RATE;
        engine.setParameter(ParamMorph, 0.5 + 0.45 * std::sin(t * 3.14159265358979));
        const auto start = std::chrono::steady_clock::now();
        engine.process(left.data(), right.data(), block, nullptr, 0);
        const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
        slowest = std::max(slowest, us);
        sum += us;
        if (times.size() < times.capacity()) times.push_back(us);
        ++blocks;
    }
    state.counters["slowest_us"] = slowest;
    // The slowest block but for the 0.1 % most delayed (a busy machine preempts the odd block).
    if (!times.empty()) {
        const std::size_t at = times.size() - 1 - times.size() / 1000;
        std::nth_element(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(at), times.end());
        state.counters["p999_us"] = times[at];
    }
    state.counters["mean_us"] = blocks > 0 ? sum / static_cast<double>(blocks) : 0.0;
    state.counters["block_us"] = block / RATE * 1e6;
}

BENCHMARK(MorphEveryBlock)
    ->ArgNames({"type", "block"})
    ->ArgsProduct({{Crossfade, Spectral, Vocoder}, {64, 512}})
    ->UseRealTime()
    ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });

}  // namespace
}  // namespace tolvane::bench
