/*
 * Rebuilds a sound from a header and a series of base64 parts. The begin call checks the header
 * and reserves the samples, each part is decoded and appended to the left and then the right
 * channel, and the finish call hands the sound over only if the byte count matches. Failures are
 * not reported on the way: a refused begin or an overrun makes later parts do nothing and the
 * finish return nothing. One record carries one transfer at a time, since a new begin discards the
 * previous one.
 */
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
    // An empty field is valid. Without a bar both views stay as they were, which is why the last
    // field, the name, is read from the remainder instead.
    const std::size_t bar = rest.find('|');
    if (bar == std::string_view::npos) return false;
    field = rest.substr(0, bar);
    rest.remove_prefix(bar + 1);
    return true;
}

// Clamps where a plain cast could wrap: 4294967297 becomes INT_MAX, not slot 1.
int leadingInt(std::string_view text) {
    const int64_t value = leadingInt64(text);
    if (value < INT_MIN) return INT_MIN;
    if (value > INT_MAX) return INT_MAX;
    return static_cast<int>(value);
}

#if defined(_WIN32) || (defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__)
constexpr bool LITTLE_ENDIAN_HOST = true;
#else
// Also chosen when the compiler does not tell its byte order; the shifts in floatOf give the right
// value on either kind of host.
constexpr bool LITTLE_ENDIAN_HOST = false;
#endif

// The float held by four little-endian bytes.
float floatOf(const uint8_t* b) {
    float value = 0.0f;
    if (LITTLE_ENDIAN_HOST) {
        std::memcpy(&value, b, 4);
    } else {
        // The bytes 00 00 80 3F become 0x3F800000, which is 1.0.
        const uint32_t bits = uint32_t{b[0]} | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24);
        std::memcpy(&value, &bits, 4);
    }
    return value;
}

// Appends the floats of whole groups of four bytes; within the reserved capacity nothing moves.
void appendFloats(std::vector<float>& samples, const uint8_t* data, std::size_t count) {
    if (LITTLE_ENDIAN_HOST) {
        const std::size_t start = samples.size();
        samples.resize(start + count);  // within capacity: no reallocation, only the new floats are written
        if (count > 0) std::memcpy(samples.data() + start, data, count * 4);
        return;
    }
    for (std::size_t i = 0; i < count; ++i) samples.push_back(floatOf(data + i * 4));
}

}  // namespace

void IncomingSample::reset() {
    id.clear();
    name.clear();
    slot = 0;
    sampleRate = 0.0;
    channels = 1;
    frames = 0;
    // Swapping with an empty vector frees the memory; clear() would keep it, up to 92 MB for a
    // channel of the largest size.
    std::vector<float>().swap(left);
    std::vector<float>().swap(right);
    received = 0;
    carried_ = 0;
    std::vector<uint8_t>().swap(part_);
    active = false;
    forPreset = false;
    overrun_ = false;
}

void IncomingSample::beginIncomingSample(std::string_view argument, bool preset) {
    // Comes first so that every early return leaves an inactive record. For example,
    // "2|x|48000|2|96000|TWFu" announces a stereo sound named "Man" for slot 2.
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
    // A negative count wraps to a huge one and is refused by the limit below. That limit also
    // keeps the later byte counts far from overflow.
    frames = static_cast<uint64_t>(leadingInt64(framesField));
    name = base64DecodeText(nameField);
    forPreset = preset;
    if (frames > MAX_INCOMING_FRAMES) {
        reset();
        return;
    }
    try {
        // reserved, not filled: a begin costs no work for samples that never come
        left.reserve(static_cast<std::size_t>(frames));
        if (channels == 2) right.reserve(static_cast<std::size_t>(frames));
    } catch (const std::bad_alloc&) {
        reset();
        return;
    }
    // Set last, so parts are accepted only once the header is valid and the memory reserved.
    active = true;
}

void IncomingSample::appendIncomingSample(std::string_view argument) {
    // Parts of a transfer that was never accepted are dropped at once: the end would discard them.
    if (!active || overrun_) return;
    part_.clear();
    base64DecodeAppend(argument, part_);
    const uint64_t leftBytes = frames * 4;
    const uint64_t expected = leftBytes * static_cast<uint64_t>(channels);
    // The subtraction cannot wrap, as received never passes expected. The part is refused whole,
    // before any of it is stored, and the sample memory is given back at once; active stays set
    // and overrun_ blocks the rest.
    if (part_.size() > expected - received) {
        overrun_ = true;
        std::vector<float>().swap(left);
        std::vector<float>().swap(right);
        std::vector<uint8_t>().swap(part_);
        return;
    }
    // a float split across parts waits in carry_ for the rest of its bytes
    const uint8_t* data = part_.data();
    std::size_t rest = part_.size();
    received += rest;
    while (rest > 0) {
        // Chosen anew on each pass, so one part can end the left channel and begin the right. With
        // 3 stereo frames, a 10-byte part stores two left floats and carries 2 bytes; the next 14
        // bytes complete the third left float and fill the right channel.
        std::vector<float>& samples = left.size() < frames ? left : right;
        if (carried_ > 0 || rest < 4) {
            const std::size_t take = std::min<std::size_t>(4 - carried_, rest);
            std::memcpy(carry_ + carried_, data, take);
            carried_ += take, data += take, rest -= take;
            if (carried_ == 4) {
                samples.push_back(floatOf(carry_));
                carried_ = 0;
            }
            continue;
        }
        const std::size_t room = static_cast<std::size_t>(frames) - samples.size();
        // Limited to the room in this channel. At least one float is copied, since four bytes are
        // at hand and the channel is not full, so the loop moves on.
        const std::size_t count = std::min(rest / 4, room);
        appendFloats(samples, data, count);
        data += count * 4, rest -= count * 4;
    }
}

std::optional<FinishedSample> IncomingSample::finishIncomingSample() {
    const uint64_t expected = frames * 4 * static_cast<uint64_t>(channels);
    // The expected count is a multiple of four, so a match also means that no split float is left
    // in carry_.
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
    finished.sound.left = std::move(left);
    finished.sound.right = std::move(right);
    // Safe for the sound because its texts and samples have been moved out. It comes before the
    // rate check so that a refused rate leaves a reset record too.
    reset();
    if (!acceptableSoundRate(finished.sound.sampleRate)) return std::nullopt;
    return finished;
}

}  // namespace tolvane
