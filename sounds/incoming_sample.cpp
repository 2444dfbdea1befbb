#include "sounds/incoming_sample.hpp"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "sounds/base64.hpp"
#include "sounds/number_text.hpp"

namespace tolvane {
namespace {

// Takes the field up to the next "|" and moves past it; false when no "|" follows.
bool takeField(std::string_view& rest, std::string_view& field) {
    const std::size_t bar = rest.find('|');
    if (bar == std::string_view::npos) return false;
    field = rest.substr(0, bar);
    rest.remove_prefix(bar + 1);
    return true;
}

int leadingInt(std::string_view text) {
    const int64_t value = leadingInt64(text);
    if (value < INT_MIN) return INT_MIN;
    if (value > INT_MAX) return INT_MAX;
    return static_cast<int>(value);
}

#if defined(_WIN32) || (defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__)
constexpr bool LITTLE_ENDIAN_HOST = true;
#else
constexpr bool LITTLE_ENDIAN_HOST = false;
#endif

// Copies bytes into the byte view of the samples from `offset` on.
void copyInto(std::vector<float>& samples, uint64_t offset, const uint8_t* data, std::size_t size) {
    if (size > 0) std::memcpy(reinterpret_cast<uint8_t*>(samples.data()) + offset, data, size);
}

// The samples' bytes arrived little-endian; a big-endian host turns each float round.
void toHostOrder(std::vector<float>& samples) {
    if (LITTLE_ENDIAN_HOST) return;
    for (float& sample : samples) {
        uint8_t b[4];
        std::memcpy(b, &sample, 4);
        const uint32_t bits = uint32_t{b[0]} | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24);
        std::memcpy(&sample, &bits, 4);
    }
}

}  // namespace

void IncomingSample::reset() {
    id.clear();
    name.clear();
    slot = 0;
    sampleRate = 0.0;
    channels = 1;
    frames = 0;
    std::vector<float>().swap(left);
    std::vector<float>().swap(right);
    received = 0;
    std::vector<uint8_t>().swap(part_);
    active = false;
    forPreset = false;
    overrun_ = false;
}

void IncomingSample::beginIncomingSample(std::string_view argument, bool preset) {
    reset();
    std::string_view rest = argument;
    std::string_view slotField, idField, rateField, channelsField, framesField;
    if (!preset && !takeField(rest, slotField)) return;
    if (!takeField(rest, idField) || !takeField(rest, rateField) || !takeField(rest, channelsField) ||
        !takeField(rest, framesField)) {
        return;
    }
    const std::string_view nameField = rest.substr(0, rest.find('\n'));

    slot = preset ? -1 : leadingInt(slotField);
    id = std::string(idField);
    sampleRate = leadingDouble(rateField);
    channels = channelsField == "2" ? 2 : 1;
    frames = static_cast<uint64_t>(leadingInt64(framesField));
    name = base64DecodeText(nameField);
    forPreset = preset;
    if (frames > MAX_INCOMING_FRAMES) {
        reset();
        return;
    }
    try {
        left.resize(static_cast<std::size_t>(frames));
        if (channels == 2) right.resize(static_cast<std::size_t>(frames));
    } catch (const std::bad_alloc&) {
        reset();
        return;
    }
    active = true;
}

void IncomingSample::appendIncomingSample(std::string_view argument) {
    // Parts of a transfer that was never accepted are dropped at once: the end would discard them.
    if (!active || overrun_) return;
    part_.clear();
    base64DecodeAppend(argument, part_);
    const uint64_t leftBytes = frames * 4;
    const uint64_t expected = leftBytes * static_cast<uint64_t>(channels);
    if (part_.size() > expected - received) {
        overrun_ = true;
        std::vector<float>().swap(left);
        std::vector<float>().swap(right);
        std::vector<uint8_t>().swap(part_);
        return;
    }
    const uint8_t* data = part_.data();
    std::size_t rest = part_.size();
    if (received < leftBytes) {
        const std::size_t piece = static_cast<std::size_t>(std::min<uint64_t>(rest, leftBytes - received));
        copyInto(left, received, data, piece);
        received += piece, data += piece, rest -= piece;
    }
    copyInto(right, received - leftBytes, data, rest);
    received += rest;
}

std::optional<FinishedSample> IncomingSample::finishIncomingSample() {
    const uint64_t expected = frames * 4 * static_cast<uint64_t>(channels);
    if (!active || overrun_ || received != expected) {
        reset();
        return std::nullopt;
    }
    FinishedSample finished;
    finished.slot = slot;
    finished.forPreset = forPreset;
    finished.sound.id = std::move(id);
    finished.sound.name = std::move(name);
    finished.sound.sampleRate = sampleRate;
    toHostOrder(left);
    toHostOrder(right);
    finished.sound.left = std::move(left);
    finished.sound.right = std::move(right);
    reset();
    if (!acceptableSoundRate(finished.sound.sampleRate)) return std::nullopt;
    return finished;
}

}  // namespace tolvane
