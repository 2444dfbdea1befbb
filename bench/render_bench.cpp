// Real-time factors per transition type, 48 kHz: the offline render (plugin/offline_render, its
// band-limited reading) of the whole three-bar timeline, and the engine as played through the
// plug-in's block loop at 512-frame blocks with one voice, and with chords of 8 and 16 voices
// held, and the chord of 8 while the pitch bend sweeps (full down to full up and back every 2 s).
// Sync to song timing: the timeline runs through its three transitions and wraps.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

#include "bench_stats.hpp"
#include "played_patch.hpp"

namespace tolvane::bench {
namespace {

constexpr uint32_t BLOCK = 512;
constexpr double RENDER_BEATS = 12.0;  // the three one-bar transitions at 120 bpm: 6 s
constexpr uint8_t CHORD[16] = {48, 52, 55, 59, 60, 64, 67, 71, 50, 53, 57, 62, 65, 69, 72, 74};

void OfflineRender(benchmark::State& state) {
    const auto type = static_cast<int32_t>(state.range(0));
    const EngineSettings settings = parseEngineSettings(patchSettingsText(type, 1));
    RenderResult out;
    for (auto _ : state) {
        if (!renderOffline(settings, patchSounds(), RENDER_BEATS, RATE, 120.0, out)) {
            state.SkipWithError("the render failed");
            return;
        }
        benchmark::DoNotOptimize(out.left.data());
    }
    // Seconds of audio per second of work.
    state.counters["realtime"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * RENDER_BEATS * 0.5, benchmark::Counter::kIsRate);
}

void Played(benchmark::State& state) {
    const auto type = static_cast<int32_t>(state.range(0));
    const auto voices = static_cast<int32_t>(state.range(1));
    const bool bend = state.range(2) != 0;
    PlayedPatch patch(type, voices, false);
    MidiMessage keys[16];
    for (int32_t k = 0; k < voices; ++k) keys[k] = noteOn(CHORD[k]);
    patch.block(BLOCK, 120.0, keys, static_cast<uint32_t>(voices));
    patch.play(static_cast<int64_t>(0.2 * RATE), BLOCK);
    int64_t silent = 0, blocks = 0;
    MidiMessage bendMessage;
    for (auto _ : state) {
        const double phase = std::fmod(static_cast<double>(blocks++ * BLOCK) / RATE / 2.0, 1.0);
        const auto value = static_cast<int>(std::lround(16383.0 * (1.0 - std::fabs(2.0 * phase - 1.0))));
        bendMessage.bytes = {0xE0, static_cast<uint8_t>(value & 0x7F), static_cast<uint8_t>(value >> 7)};
        patch.block(BLOCK, 120.0, &bendMessage, bend ? 1 : 0);
        silent += patch.peak(BLOCK) < 1e-4f;
    }
    if (silent > 0) state.SkipWithError("the chord fell silent");
    state.counters["realtime"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * BLOCK / RATE, benchmark::Counter::kIsRate);
}

BENCHMARK(OfflineRender)->ArgName("type")->DenseRange(Crossfade, Rhythmic)->UseRealTime()->Apply(addMinimum);
BENCHMARK(Played)
    ->ArgNames({"type", "voices", "bend"})
    ->ArgsProduct({{Crossfade, Spectral, Vocoder, Granular, Rhythmic}, {1, 8, 16}, {0}})
    ->ArgsProduct({{Crossfade, Spectral, Vocoder, Granular, Rhythmic}, {8}, {1}})
    ->UseRealTime()
    ->Apply(addMinimum);

}  // namespace
}  // namespace tolvane::bench
