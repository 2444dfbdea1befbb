// The minimum over repetitions: on a shared, noisy machine the least disturbed run.
#include "bench_stats.hpp"

#include <algorithm>
#include <vector>

namespace tolvane::bench {

void addMinimum(benchmark::internal::Benchmark* b) {
    b->ComputeStatistics("min", [](const std::vector<double>& v) {
        return *std::min_element(v.begin(), v.end());
    });
}

}  // namespace tolvane::bench
