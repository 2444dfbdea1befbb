#include "editor/outgoing_sample.hpp"

#include <algorithm>
#include <cstring>

#include "editor/script_text.hpp"
#include "sounds/base64.hpp"

namespace tolvane {
namespace {

void appendFloats(std::vector<uint8_t>& bytes, const std::vector<float>& samples) {
    const std::size_t at = bytes.size();
    bytes.resize(at + samples.size() * sizeof(float));
    // little-endian floats: the machine's own order on every target we build for
    if (!samples.empty()) std::memcpy(bytes.data() + at, samples.data(), samples.size() * sizeof(float));
}

}  // namespace

std::string OutgoingSample::headText(const SoundData& sound, const std::string& id) {
    return id + "|" + shortNumberText(sound.sampleRate) + "|" + (sound.right.empty() ? "1" : "2") + "|" +
           std::to_string(sound.left.size()) + "|" + base64Encode(sound.name);
}

void OutgoingSample::reset() {
    id_.clear();
    std::vector<uint8_t>().swap(bytes_);
    position_ = 0;
    active_ = false;
}

void OutgoingSample::start(const std::string& id, const SoundData* sound) {
    reset();
    if (!sound) {
        send_("windowSampleDone", id + "|missing");
        return;
    }
    send_("windowSampleHead", headText(*sound, id));
    id_ = id;
    bytes_.reserve((sound->left.size() + sound->right.size()) * sizeof(float));
    appendFloats(bytes_, sound->left);
    appendFloats(bytes_, sound->right);
    active_ = true;
}

void OutgoingSample::sendParts() {
    for (int part = 0; part < PARTS_PER_TICK && active_; ++part) {
        const std::size_t count = std::min(bytes_.size() - position_, PART_BYTES);
        send_("windowSamplePart",
              std::string_view(reinterpret_cast<const char*>(bytes_.data()) + position_, count));
        position_ += count;
        if (position_ >= bytes_.size()) {
            const std::string done = id_ + "|ok";
            reset();
            send_("windowSampleDone", done);
        }
    }
}

}  // namespace tolvane
