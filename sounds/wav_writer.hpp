#pragma once
// WAV bytes of a stereo 32-bit float render: the canonical 44-byte header, then the samples.
#include <cstdint>
#include <vector>

namespace tolvane {

// 44 + N x 8 bytes, N = left.size(); right must hold at least N samples. Any thread.
std::vector<uint8_t> encodeWav(const std::vector<float>& left, const std::vector<float>& right, double sampleRate);

}  // namespace tolvane
