// The sidechain recorder: the editor sizes and empties the buffers, the audio thread only
// copies into them, and only when it gets the lock at once.
#include <algorithm>
#include <utility>

#include "plugin/plugin_core.hpp"

namespace tolvane {

// Starts afresh: a recording already under way is thrown away. The room is 60 seconds at the
// current rate, 2,880,000 frames at 48 kHz; a rate of 0 gives empty buffers, so the first block
// with frames ends the recording.
void PluginCore::startSidechainRecording() {
    const double rate = sampleRate_.load(std::memory_order_relaxed);
    const auto capacity = static_cast<std::size_t>(rate > 0.0 ? rate * 60.0 : 0.0);
    // Allocated and zeroed before the lock is taken, so that the lock covers only the swaps and
    // the audio thread rarely misses it.
    std::vector<float> left(capacity, 0.0f), right(capacity, 0.0f);
    {
        std::lock_guard<std::mutex> lock(recorderMutex_);
        std::swap(recordLeft_, left);
        std::swap(recordRight_, right);
        recordPosition_ = 0;
        recordActive_ = true;
    }
    // the former buffers are freed here, outside the lock
}

// Ends the recording even when it returns false, and then leaves take untouched. On success it
// sets the samples and the rate, not the id or name.
bool PluginCore::takeSidechainRecording(SoundData& take) {
    std::vector<float> left, right;
    std::size_t position = 0;
    {
        std::lock_guard<std::mutex> lock(recorderMutex_);
        std::swap(recordLeft_, left);
        std::swap(recordRight_, right);
        position = recordPosition_;
        recordPosition_ = 0;
        recordActive_ = false;
    }
    if (position == 0) return false;
    left.resize(position);
    right.resize(position);
    take.left = std::move(left);
    take.right = std::move(right);
    take.sampleRate = sampleRate_.load(std::memory_order_relaxed);
    return true;
}

void PluginCore::cancelSidechainRecording() {
    std::vector<float> left, right;
    {
        std::lock_guard<std::mutex> lock(recorderMutex_);
        std::swap(recordLeft_, left);
        std::swap(recordRight_, right);
        recordPosition_ = 0;
        recordActive_ = false;
    }
}

void PluginCore::appendSidechainBlock(const float* left, const float* right, uint32_t frames) {
    std::unique_lock<std::mutex> lock(recorderMutex_, std::try_to_lock);
    // A missed lock drops the whole block and leaves working_.recorded at its last value; waiting
    // here could stall the audio.
    if (!lock.owns_lock()) return;
    if (recordActive_) {
        const std::size_t room = recordLeft_.size() - recordPosition_;
        const std::size_t n = std::min<std::size_t>(room, frames);
        std::copy(left, left + n, recordLeft_.begin() + static_cast<std::ptrdiff_t>(recordPosition_));
        std::copy(right, right + n, recordRight_.begin() + static_cast<std::ptrdiff_t>(recordPosition_));
        recordPosition_ += n;
        // A block that just fits leaves the recording active; the next one finds no room and stops
        // it. The frames stay for takeSidechainRecording.
        if (room < frames) recordActive_ = false;
    }
    const double rate = sampleRate_.load(std::memory_order_relaxed);
    // 144,000 frames at 48 kHz give 3.0 seconds; a recording still without frames gives 0, and no
    // recording at all gives -1.
    working_.recorded = (recordActive_ || recordPosition_ > 0) && rate > 0.0
                            ? static_cast<double>(recordPosition_) / rate
                            : -1.0;
}

}  // namespace tolvane
