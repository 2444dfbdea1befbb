#pragma once
// Shared set-up of the benchmarks: repetitions report a minimum beside the mean and median.
#include <benchmark/benchmark.h>

namespace tolvane::bench {

// Adds the "min" statistic to a registered benchmark; use with ->Apply. Benchmark thread.
void addMinimum(benchmark::internal::Benchmark* b);

}  // namespace tolvane::bench
