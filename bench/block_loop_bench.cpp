// Whole audio blocks through the plug-in's block loop, as a host waits for them: the timer runs
// around the host's parameter change, beginBlock (tempo), the block's MIDI and finishBlock, so
// every change's work is counted. One voice, Free timing, Morph at 0.5 unless a case moves it;
// four sources and three transitions of one type. Each case plays a fixed number of blocks and
// reports the mean, 99.9th-percentile and slowest block against the block's duration. The last
// two cases play in Sync to song instead.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

#include "bench_stats.hpp"
#include "played_patch.hpp"

namespace tolvane::bench {
namespace {

enum Change : int {
    Held = 0,         // nothing moves
    MorphWithin = 1,  // Morph 0.40 -> 0.60 -> 0.40 every 2 s, a new value every block (the middle transition)
    MorphAcross = 2,  // Morph 0.02 -> 0.98 -> 0.02 every 2 s, across all three transitions
    TempoRamp = 3,    // the host's tempo 90 -> 150 -> 90 bpm every 2 s (lengths in bars)
    BendRamp = 4,     // pitch bend from full down to full up and back every 2 s, one message a block
    NoteEach = 5,     // a key released and the next pressed at the start of every block
    HeldSync = 6,     // Sync to song: the timeline runs through its transitions (1 bar each)
    TempoSync = 7,    // the tempo ramp in Sync to song, where it moves the place along the timeline
};

const char* const CHANGE_NAMES[] = {"Held",     "MorphWithin", "MorphAcross", "TempoRamp",
                                    "BendRamp", "NoteEach",    "HeldSync",    "TempoSync"};
const char* const TYPE_NAMES[] = {"Crossfade", "Spectral", "Vocoder", "Granular", "Rhythmic"};
constexpr uint32_t BLOCK_SIZES[] = {32, 64, 128, 512};
constexpr double PERIOD_SECONDS = 2.0;
constexpr double SETTLE_SECONDS = 0.5;
constexpr float SILENCE = 1e-4f;  // a block whose samples all stay below this played nothing

// 0 -> 1 -> 0 over one period.
double triangle(double seconds) {
    const double phase = seconds / PERIOD_SECONDS - std::floor(seconds / PERIOD_SECONDS);
    return 1.0 - std::fabs(2.0 * phase - 1.0);
}

// At least 6 s of audio and at least 6000 blocks: enough blocks for the 99.9th percentile.
int64_t blocksFor(uint32_t block) {
    return std::max<int64_t>(6000, static_cast<int64_t>(std::ceil(6.0 * RATE / block)));
}

void timeBlocks(benchmark::State& state, int change, int32_t type, uint32_t block) {
    PlayedPatch patch(type, 1, change != HeldSync && change != TempoSync);
    uint8_t key = 60;
    MidiMessage held = noteOn(key);
    patch.block(block, 120.0, &held, 1);
    patch.play(static_cast<int64_t>(SETTLE_SECONDS * RATE), block);

    BlockTimes times(static_cast<std::size_t>(state.max_iterations));
    MidiMessage messages[2];
    int64_t index = 0;
    int64_t silent = 0;
    for (auto _ : state) {
        const double t = static_cast<double>(index * block) / RATE;
        ++index;
        double tempo = 120.0;
        uint32_t count = 0;
        const auto start = std::chrono::steady_clock::now();
        switch (change) {
        case MorphWithin:
            patch.setParameter(ParamMorph, static_cast<float>(0.4 + 0.2 * triangle(t)));
            break;
        case MorphAcross:
            patch.setParameter(ParamMorph, static_cast<float>(0.02 + 0.96 * triangle(t)));
            break;
        case TempoRamp:
        case TempoSync:
            tempo = 90.0 + 60.0 * triangle(t);
            break;
        case BendRamp: {
            const auto bend = static_cast<int>(std::lround(16383.0 * triangle(t)));
            messages[0].bytes = {0xE0, static_cast<uint8_t>(bend & 0x7F), static_cast<uint8_t>(bend >> 7)};
            count = 1;
            break;
        }
        case NoteEach:
            messages[0] = noteOff(key);
            key = static_cast<uint8_t>(60 + (key - 59) % 8);
            messages[1] = noteOn(key);
            count = 2;
            break;
        default:
            break;
        }
        patch.block(block, tempo, messages, count);
        times.add(state, std::chrono::steady_clock::now() - start);
        silent += patch.peak(block) < SILENCE;
    }
    // A Granular note starts with its grains' fade-in: with a new note every block, more are quiet.
    if (silent * (change == NoteEach ? 2 : 100) > index) state.SkipWithError("the note played mostly silence");
    times.report(state, block, RATE);
}

// An eight-key chord (or one of its keys) pressed in one block, eight voices, Spectral or another
// type: the timed block is the one with the note ons; between chords the keys are released
// (Release 5 ms) and the voices fall silent untimed. One key is each of the chord's keys in
// turn, so its mean is what the chord's keys cost one at a time (a key above the root reads its
// sources faster, through a wider kernel).
void timeChordStart(benchmark::State& state, int32_t type, int keys, uint32_t block) {
    PlayedPatch patch(type, 8, true);
    patch.setParameter(ParamRelease, 5.0f);
    const uint8_t chord[8] = {48, 52, 55, 59, 60, 64, 67, 71};
    MidiMessage on[8], off[8];
    patch.play(static_cast<int64_t>(0.1 * RATE), block);
    BlockTimes times(static_cast<std::size_t>(state.max_iterations));
    int64_t silent = 0;
    int64_t turn = 0;
    for (auto _ : state) {
        for (int k = 0; k < keys; ++k) {
            const uint8_t key = chord[(k + turn++) % 8];
            on[k] = noteOn(key);
            off[k] = noteOff(key);
        }
        const auto start = std::chrono::steady_clock::now();
        patch.block(block, 120.0, on, static_cast<uint32_t>(keys));
        times.add(state, std::chrono::steady_clock::now() - start);
        silent += patch.play(static_cast<int64_t>(0.1 * RATE), block) < SILENCE;
        patch.block(block, 120.0, off, static_cast<uint32_t>(keys));
        patch.play(static_cast<int64_t>(0.05 * RATE), block);
    }
    if (silent > 0) state.SkipWithError("a chord played silence");
    times.report(state, block, RATE);
}

int registerAll() {
    for (const uint32_t block : BLOCK_SIZES) {
        for (int32_t type = Crossfade; type <= Rhythmic; ++type) {
            for (int change = Held; change <= TempoSync; ++change) {
                const std::string name = std::string("BlockLoop/") + CHANGE_NAMES[change] + "/" + TYPE_NAMES[type] +
                                         "/" + std::to_string(block);
                benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& s) { timeBlocks(s, change, type, block); })
                    ->Iterations(blocksFor(block))
                    ->UseManualTime()
                    ->Unit(benchmark::kMicrosecond);
            }
        }
    }
    for (const uint32_t block : {64u, 128u}) {
        for (int32_t type = Crossfade; type <= Rhythmic; ++type) {
            for (const int keys : {1, 8}) {
                const std::string name = std::string("ChordStart/") + std::to_string(keys) + "/" + TYPE_NAMES[type] +
                                         "/" + std::to_string(block);
                benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& s) { timeChordStart(s, type, keys, block); })
                    ->Iterations(300)
                    ->UseManualTime()
                    ->Unit(benchmark::kMicrosecond);
            }
        }
    }
    return 0;
}

const int registered = registerAll();

}  // namespace
}  // namespace tolvane::bench
