#pragma once
// Counts heap allocations and frees made by threads that opted in (the test's audio thread).
#include <atomic>

namespace tolvane::testing {

struct AllocationCounts {
    long allocations;
    long frees;
};

// Starts or stops counting on the calling thread. Any thread.
void countAllocationsOnThisThread(bool on);
// What counting threads did so far. Any thread.
AllocationCounts countedAllocations();

}  // namespace tolvane::testing
