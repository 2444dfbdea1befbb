#pragma once
// One sound: planar 32-bit float samples with an id, a name and a rate.
#include <memory>
#include <string>
#include <vector>

namespace tolvane {

struct SoundData {
    std::string id;                // compared byte for byte
    std::string name;              // UTF-8
    std::vector<float> left;       // channel 0; the only channel of a mono sound
    std::vector<float> right;      // channel 1; empty for mono, else as long as left
    double sampleRate = 48000.0;

    std::size_t frames() const { return left.size(); }
    bool stereo() const { return !right.empty(); }
};

// Sounds are shared read-only once built; the reference count is atomic.
using SoundRef = std::shared_ptr<const SoundData>;

constexpr double MIN_SOUND_RATE = 8000.0;
constexpr double MAX_SOUND_RATE = 384000.0;

// True for a rate from 8000 to 384000 Hz inclusive (not-a-number is outside). Any thread.
inline bool acceptableSoundRate(double rate) { return rate >= MIN_SOUND_RATE && rate <= MAX_SOUND_RATE; }

}  // namespace tolvane
