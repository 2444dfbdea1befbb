#pragma once
// Shared set-up of the benchmarks: repetitions report a minimum beside the mean and median, and
// timed audio blocks report their mean, 99.9th percentile and slowest against the block's duration.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace tolvane::bench {

// Adds the "min" statistic to a registered benchmark; use with ->Apply. Benchmark thread.
void addMinimum(benchmark::internal::Benchmark* b);

// The time of each block of a run, in microseconds; the room is taken before the run.
class BlockTimes {
public:
    explicit BlockTimes(std::size_t capacity) { times_.reserve(capacity); }
    // Takes one block's time and hands it to the benchmark as the iteration's time (for
    // ->UseManualTime). Benchmark thread.
    void add(benchmark::State& state, std::chrono::steady_clock::duration elapsed);
    // Sets the counters mean_us, p999_us, slowest_us and block_us (the block's duration at
    // `rate`). Benchmark thread.
    void report(benchmark::State& state, uint32_t blockFrames, double rate);

private:
    std::vector<double> times_;
};

}  // namespace tolvane::bench
