#pragma once
// The frames that carry texts between the editor and its web-view helper process: one kind
// byte, the payload length as four little-endian bytes, then the payload. Both ends use this.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

namespace frame {
// editor -> helper
constexpr char NAVIGATE = 'N';  // the page address
constexpr char SCRIPT = 'E';    // script to run in the page
constexpr char SIZE = 'S';      // "width height" in pixels
constexpr char DRAG = 'D';      // a file to drag while the button the page saw is held
constexpr char QUIT = 'Q';      // close the window and end
// helper -> editor
constexpr char POSTED = 'P';    // a text the page posted
constexpr char CLOSED = 'C';    // the user closed the helper's own window (standalone only)
constexpr char SHOWN = 'V';     // "1": the window can be seen again, "0": hidden or minimised

constexpr std::size_t HEADER = 5;
constexpr uint32_t MAX_PAYLOAD = 256u * 1024u * 1024u;
}  // namespace frame

struct Frame {
    char kind = 0;
    std::string payload;
};

// Appends one frame to `out`. Any thread.
void appendFrame(std::string& out, char kind, std::string_view payload);

// Collects bytes as they arrive and cuts them into frames. One thread at a time.
class FrameReader {
public:
    // Adds bytes; complete frames go to `out`. False when a header announces more than
    // MAX_PAYLOAD bytes: the stream is broken and the reader takes nothing more.
    bool feed(const char* data, std::size_t size, std::vector<Frame>& out);
    // Bytes kept for a frame not yet complete.
    std::size_t pending() const { return buffer_.size() - start_; }

private:
    std::string buffer_;
    std::size_t start_ = 0;
    bool broken_ = false;
};

}  // namespace tolvane
