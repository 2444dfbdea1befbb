// Statistics of the benchmarks: the minimum over repetitions (on a shared, noisy machine the
// least disturbed run) and the figures of a run of timed audio blocks.
#include "bench_stats.hpp"

#include <algorithm>
#include <numeric>

namespace tolvane::bench {

void addMinimum(benchmark::internal::Benchmark* b) {
    b->ComputeStatistics("min", [](const std::vector<double>& v) {
        return *std::min_element(v.begin(), v.end());
    });
}

void BlockTimes::add(benchmark::State& state, std::chrono::steady_clock::duration elapsed) {
    const double seconds = std::chrono::duration<double>(elapsed).count();
    state.SetIterationTime(seconds);
    if (times_.size() < times_.capacity()) times_.push_back(seconds * 1e6);
}

void BlockTimes::report(benchmark::State& state, uint32_t blockFrames, double rate) {
    state.counters["block_us"] = blockFrames / rate * 1e6;
    if (times_.empty()) return;
    state.counters["mean_us"] = std::accumulate(times_.begin(), times_.end(), 0.0) / static_cast<double>(times_.size());
    // The slowest block but for the 0.1 % slowest: what a host's deadline meets in practice.
    std::vector<double> sorted = times_;
    const std::size_t at = sorted.size() - 1 - sorted.size() / 1000;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(at), sorted.end());
    state.counters["p999_us"] = sorted[at];
    state.counters["slowest_us"] = *std::max_element(times_.begin(), times_.end());
}

}  // namespace tolvane::bench
