#pragma once
// Notes from the editor to the audio thread: one writer, one reader, no lock.
#include <array>
#include <atomic>
#include <cstdint>

namespace tolvane {

class EditorNoteQueue {
public:
    static constexpr uint32_t CAPACITY = 128;

    struct Entry {
        int32_t note = 0;
        float velocity = 0.0f;
    };

    // Queues a note (velocity 0 is a note off); notes of 128 or more, and notes that find the
    // queue full, are dropped. Editor thread only.
    bool push(int32_t note, float velocity) {
        if (static_cast<uint32_t>(note) >= 128u) return false;
        const uint32_t write = write_.load(std::memory_order_relaxed);
        if (write - read_.load(std::memory_order_acquire) >= CAPACITY) return false;
        entries_[write % CAPACITY] = Entry{note, velocity};
        write_.store(write + 1, std::memory_order_release);
        return true;
    }

    // Takes the oldest unread note, if any. Audio thread only.
    bool pop(Entry& out) {
        const uint32_t read = read_.load(std::memory_order_relaxed);
        if (read == write_.load(std::memory_order_acquire)) return false;
        out = entries_[read % CAPACITY];
        read_.store(read + 1, std::memory_order_release);
        return true;
    }

private:
    std::array<Entry, CAPACITY> entries_{};
    std::atomic<uint32_t> write_{0};
    std::atomic<uint32_t> read_{0};
};

}  // namespace tolvane
