#include "editor/linux/helper_frames.hpp"

namespace tolvane {

void appendFrame(std::string& out, char kind, std::string_view payload) {
    const auto size = static_cast<uint32_t>(payload.size());
    out.push_back(kind);
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((size >> shift) & 0xFFu));
    out.append(payload.data(), payload.size());
}

bool FrameReader::feed(const char* data, std::size_t size, std::vector<Frame>& out) {
    if (broken_) return false;
    buffer_.append(data, size);
    while (buffer_.size() - start_ >= frame::HEADER) {
        const auto* header = reinterpret_cast<const unsigned char*>(buffer_.data() + start_);
        const uint32_t length = static_cast<uint32_t>(header[1]) | static_cast<uint32_t>(header[2]) << 8 |
                                static_cast<uint32_t>(header[3]) << 16 | static_cast<uint32_t>(header[4]) << 24;
        if (length > frame::MAX_PAYLOAD) {
            broken_ = true;
            buffer_.clear();
            start_ = 0;
            return false;
        }
        if (buffer_.size() - start_ - frame::HEADER < length) break;
        Frame frame;
        frame.kind = static_cast<char>(header[0]);
        frame.payload.assign(buffer_, start_ + frame::HEADER, length);
        out.push_back(std::move(frame));
        start_ += frame::HEADER + length;
    }
    // drop consumed bytes once they outweigh what is kept
    if (start_ > 0 && (start_ == buffer_.size() || start_ > buffer_.size() / 2)) {
        buffer_.erase(0, start_);
        start_ = 0;
    }
    return true;
}

}  // namespace tolvane
