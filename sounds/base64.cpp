/*
 * Turns bytes into base64 text and back, three bytes to four characters of six bits each. The
 * string and vector forms size their output for the worst case first, because the loops that fill
 * it do not check for room. Decoding looks each character up in a table that is the inverse of the
 * alphabet. The only shared data is constant, so calls on separate buffers need no lock.
 */
#include "sounds/base64.hpp"

#include <algorithm>
#include <array>

namespace tolvane {
namespace {

constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Value of each byte in the alphabet, or -1 for a byte that is skipped.
constexpr std::array<int8_t, 256> makeDecodeTable() {
    std::array<int8_t, 256> table{};
    // Zero is the value of "A", so the unused entries must be set to -1. "=" stays among them,
    // which is how padding gets skipped.
    for (auto& entry : table) entry = -1;
    // Stops at 64 to leave out the string's closing zero byte, which has to stay -1.
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(ALPHABET[i])] = static_cast<int8_t>(i);
    return table;
}

constexpr std::array<int8_t, 256> DECODE = makeDecodeTable();

}  // namespace

std::size_t base64EncodeInto(const void* data, std::size_t size, char* out) {
    const auto* in = static_cast<const unsigned char*>(data);
    char* to = out;
    std::size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        // "Man" is 0x4D616E, which splits into 19, 22, 5 and 46: "TWFu".
        const uint32_t group = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8) | in[i + 2];
        *to++ = ALPHABET[(group >> 18) & 63];
        *to++ = ALPHABET[(group >> 12) & 63];
        *to++ = ALPHABET[(group >> 6) & 63];
        *to++ = ALPHABET[group & 63];
    }
    const std::size_t rest = size - i;
    // One or two bytes are left, filled up with zero bits: "M" gives "TQ==" and "Ma" gives "TWE=".
    if (rest > 0) {
        uint32_t group = uint32_t{in[i]} << 16;
        if (rest == 2) group |= uint32_t{in[i + 1]} << 8;
        *to++ = ALPHABET[(group >> 18) & 63];
        *to++ = ALPHABET[(group >> 12) & 63];
        *to++ = rest == 2 ? ALPHABET[(group >> 6) & 63] : '=';
        *to++ = '=';
    }
    return static_cast<std::size_t>(to - out);
}

void base64EncodeAppend(const void* data, std::size_t size, std::string& out) {
    const std::size_t start = out.size();
    // The division rounds up to whole groups before multiplying: 4 bytes give 6 / 3 * 4 = 8
    // characters, exactly what the encoder writes.
    out.resize(start + (size + 2) / 3 * 4);
    base64EncodeInto(data, size, &out[0] + start);  // in place: texts of sounds run to tens of megabytes
}

std::string base64Encode(const void* data, std::size_t size) {
    std::string out;
    base64EncodeAppend(data, size, out);
    return out;
}

void base64DecodeAppend(std::string_view text, std::vector<uint8_t>& out) {
    const std::size_t start = out.size();
    // Never too small: 10 characters hold 60 bits, so 7 bytes, and the bound is 9. The surplus is
    // cut off at the end.
    const std::size_t bound = text.size() / 4 * 3 + 3;
    // Grow geometrically: a buffer appended to part by part is not moved for every part.
    if (out.capacity() - start < bound) out.reserve(std::max(start + bound, out.capacity() + out.capacity() / 2));
    out.resize(start + bound);
    uint8_t* o = out.data() + start;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    uint32_t bits = 0;
    int pending = 0;
    while (p < end) {
        // four alphabet characters at a byte boundary: three bytes at once
        if (pending == 0 && end - p >= 4) {
            const int a = DECODE[p[0]], b = DECODE[p[1]], c = DECODE[p[2]], d = DECODE[p[3]];
            // A single -1 makes the combined value negative. A group with a skipped character or a
            // zero byte then goes through the slower path below, one character at a time.
            if ((a | b | c | d) >= 0) {
                const uint32_t group = (uint32_t(a) << 18) | (uint32_t(b) << 12) | (uint32_t(c) << 6) | uint32_t(d);
                o[0] = static_cast<uint8_t>(group >> 16);
                o[1] = static_cast<uint8_t>(group >> 8);
                o[2] = static_cast<uint8_t>(group);
                o += 3;
                p += 4;
                continue;
            }
        }
        const unsigned char ch = *p++;
        if (ch == '\0') break;
        const int value = DECODE[ch];
        if (value < 0) continue;
        // At most 12 bits are in use here, so older bits may stay above them; the cast to a byte
        // drops them.
        bits = ((bits << 6) | static_cast<uint32_t>(value)) & 0xFFFFFF;
        pending += 6;
        if (pending >= 8) {
            pending -= 8;
            *o++ = static_cast<uint8_t>(bits >> pending);
        }
    }
    // Bits still pending are lost here: "TQ==" yields 12 bits, one byte and 4 bits dropped.
    out.resize(static_cast<std::size_t>(o - out.data()));
}

// Gives the same bytes as base64DecodeAppend, but without growing anything: the caller's buffer
// must already have the room.
std::size_t base64DecodeInto(std::string_view text, uint8_t* out) {
    uint8_t* const start = out;
    uint32_t bits = 0;
    int pending = 0;
    for (const char c : text) {
        if (c == '\0') break;
        const int value = DECODE[static_cast<unsigned char>(c)];
        if (value < 0) continue;
        bits = ((bits << 6) | static_cast<uint32_t>(value)) & 0xFFFFFF;
        pending += 6;
        if (pending >= 8) {
            pending -= 8;
            *out++ = static_cast<uint8_t>(bits >> pending);
        }
    }
    return static_cast<std::size_t>(out - start);
}

std::vector<uint8_t> base64Decode(std::string_view text) {
    std::vector<uint8_t> out;
    base64DecodeAppend(text, out);
    return out;
}

std::string base64DecodeText(std::string_view text) {
    const std::vector<uint8_t> bytes = base64Decode(text);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace tolvane
