#include "sounds/incoming_sample.hpp"

#include <climits>
#include <new>

#include "sounds/base64.hpp"
#include "sounds/number_text.hpp"
#include "sounds/sample_bytes.hpp"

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

}  // namespace

void IncomingSample::reset() {
    id.clear();
    name.clear();
    slot = 0;
    sampleRate = 0.0;
    channels = 1;
    frames = 0;
    std::vector<uint8_t>().swap(bytes);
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
        bytes.reserve(static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels) * 4);
    } catch (const std::bad_alloc&) {
        reset();
        return;
    }
    active = true;
}

void IncomingSample::appendIncomingSample(std::string_view argument) {
    // Parts of a transfer that was never accepted are dropped at once: the end would discard them.
    if (!active || overrun_) return;
    const std::size_t expected = static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels) * 4;
    base64DecodeAppend(argument, bytes);
    if (bytes.size() > expected) {
        overrun_ = true;
        std::vector<uint8_t>().swap(bytes);
    }
}

std::optional<FinishedSample> IncomingSample::finishIncomingSample() {
    const std::size_t expected = static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels) * 4;
    if (!active || overrun_ || bytes.size() != expected) {
        reset();
        return std::nullopt;
    }
    FinishedSample finished;
    finished.slot = slot;
    finished.forPreset = forPreset;
    finished.sound.id = std::move(id);
    finished.sound.name = std::move(name);
    finished.sound.sampleRate = sampleRate;
    const std::size_t count = static_cast<std::size_t>(frames);
    finished.sound.left = samplesFromBytes(bytes.data(), count);
    if (channels == 2) finished.sound.right = samplesFromBytes(bytes.data() + count * 4, count);
    reset();
    if (!acceptableSoundRate(finished.sound.sampleRate)) return std::nullopt;
    return finished;
}

}  // namespace tolvane
