#pragma once
// A sound the editor page sends in parts: "samplebegin" or "presetsamplebegin", any number
// of "samplepart" messages with base64 of little-endian 32-bit floats (all of channel 0,
// then channel 1), and "sampleend". Owned by the editor; the caller routes the finished sound.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sounds/sound_data.hpp"

namespace tolvane {

// At most 60 seconds at 384 kHz; a begin announcing more frames is not accepted.
constexpr uint64_t MAX_INCOMING_FRAMES = 23040000;

// A finished transfer and where it goes: into source slot `slot` (a slot outside 0..7 is for
// the caller to drop), or into the preset sound cache when forPreset is set (slot is then -1).
struct FinishedSample {
    SoundData sound;
    int slot = 0;
    bool forPreset = false;
};

struct IncomingSample {
    std::string id;
    std::string name;
    int slot = 0;
    double sampleRate = 0.0;
    int channels = 1;
    uint64_t frames = 0;
    // The samples, reserved to their full size at the begin and appended to as the parts
    // arrive, so that no part moves what came before and the finished sound takes them over
    // without a copy.
    std::vector<float> left;
    std::vector<float> right;
    uint64_t received = 0;  // bytes filled so far: all of left, then all of right
    bool active = false;
    bool forPreset = false;

    // Empties the texts and frees the samples; slot 0, rate 0, one channel, inactive. Editor thread.
    void reset();

    // "samplebegin" / "presetsamplebegin": starts a transfer from
    // "slot|id|rate|channels|frames|base64 name" (no slot field when forPreset). The record
    // stays reset when a field is missing or the frame count is too large. Editor thread.
    void beginIncomingSample(std::string_view argument, bool forPreset);

    // "samplepart": appends the base64-decoded bytes of one part; more bytes than the begin
    // announced make the transfer fail. Editor thread.
    void appendIncomingSample(std::string_view argument);

    // "sampleend": ends the transfer and resets the record. Gives the sound when the transfer
    // was active, its byte count is exactly channels x frames x 4 and its rate is
    // 8000..384000 Hz; otherwise nothing. Editor thread.
    std::optional<FinishedSample> finishIncomingSample();

private:
    bool overrun_ = false;  // more bytes arrived than announced; the transfer cannot succeed
    std::vector<uint8_t> part_;  // one decoded part, kept for the next so that it is not reallocated
    uint8_t carry_[4] = {};      // the first bytes of a float whose rest comes in the next part
    std::size_t carried_ = 0;
};

}  // namespace tolvane
