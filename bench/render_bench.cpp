// The engine's render speed per transition type, as a real-time factor: 48 kHz, 512-frame
// blocks, two stereo sources of three seconds of tones and noise, one held note.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "bench_stats.hpp"
#include "engine/morph_engine.hpp"

namespace tolvane::bench {
namespace {

constexpr double RATE = 48000.0;
constexpr uint32_t BLOCK = 512;

struct StereoSound {
    std::vector<float> left, right;

    StereoSound(double hz, unsigned seed) {
        const int frames = static_cast<int>(3 * RATE);
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> noise(-0.1f, 0.1f);
        left.resize(frames), right.resize(frames);
        for (int n = 0; n < frames; ++n) {
            left[n] = static_cast<float>(0.4 * std::sin(2.0 * M_PI * hz * n / RATE)) + noise(rng);
            right[n] = static_cast<float>(0.4 * std::sin(2.0 * M_PI * 1.5 * hz * n / RATE)) + noise(rng);
        }
    }

    SourceView view() const {
        SourceView v;
        v.left = left.data(), v.right = right.data();
        v.frames = static_cast<int64_t>(left.size());
        v.rate = RATE;
        return v;
    }
};

void Render(benchmark::State& state) {
    const StereoSound first(220.0, 1), second(330.0, 2);
    MorphEngine engine(RATE);
    EngineSettings settings;
    settings.sourceCount = 2;
    settings.transitionCount = 1;
    settings.transitions[0].type = static_cast<int32_t>(state.range(0));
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

BENCHMARK(Render)
    ->ArgName("type")
    ->Arg(Crossfade)
    ->Arg(Spectral)
    ->Arg(Vocoder)
    ->Arg(Granular)
    ->Arg(Rhythmic)
    ->UseRealTime()
    ->Apply(addMinimum);

}  // namespace
}  // namespace tolvane::bench
