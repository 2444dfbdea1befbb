#pragma once
// A sound on its way to the page: the head at once, then the samples in parts of 786,432
// bytes, at most four parts per idle tick, then the closing message.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "sounds/sound_data.hpp"

namespace tolvane {

class OutgoingSample {
public:
    static constexpr std::size_t PART_BYTES = 786432;
    static constexpr int PARTS_PER_TICK = 4;

    // Calls a page handler with a text (the bridge makes it Base64).
    using Send = std::function<void(std::string_view name, std::string_view text)>;

    // Editor thread.
    explicit OutgoingSample(Send send) : send_(std::move(send)) {}

    // Starts sending a sound (null: "missing"), dropping any transfer under way. Editor thread.
    void start(const std::string& id, const SoundData* sound);
    // Sends the next parts; the last tick also closes. Editor thread.
    void sendParts();

    // Editor thread.
    bool active() const { return active_; }

    // The head text: id|rate|channels|frames|base64 name. Any thread.
    static std::string headText(const SoundData& sound, const std::string& id);

private:
    void reset();

    Send send_;
    std::string id_;
    std::vector<uint8_t> bytes_;
    std::size_t position_ = 0;
    bool active_ = false;
};

}  // namespace tolvane
