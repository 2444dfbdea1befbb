#pragma once
#include <cstdint>

namespace tolvane {

// Read-only view of one source slot's samples. The samples belong to a sound that the caller
// keeps alive for as long as the view is set on an engine.
struct SourceView {
    const float* left = nullptr;
    const float* right = nullptr;  // equal to left for a one-channel sound
    int64_t frames = 0;
    double rate = 48000.0;

    bool empty() const { return left == nullptr || right == nullptr || frames <= 1; }
};

}  // namespace tolvane
