#include "sounds/base64.hpp"

#include <array>

namespace tolvane {
namespace {

constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Value of each byte in the alphabet, or -1 for a byte that is skipped.
constexpr std::array<int8_t, 256> makeDecodeTable() {
    std::array<int8_t, 256> table{};
    for (auto& entry : table) entry = -1;
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(ALPHABET[i])] = static_cast<int8_t>(i);
    return table;
}

constexpr std::array<int8_t, 256> DECODE = makeDecodeTable();

}  // namespace

std::string base64Encode(const void* data, std::size_t size) {
    const auto* in = static_cast<const unsigned char*>(data);
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        const uint32_t group = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8) | in[i + 2];
        out.push_back(ALPHABET[(group >> 18) & 63]);
        out.push_back(ALPHABET[(group >> 12) & 63]);
        out.push_back(ALPHABET[(group >> 6) & 63]);
        out.push_back(ALPHABET[group & 63]);
    }
    const std::size_t rest = size - i;
    if (rest > 0) {
        uint32_t group = uint32_t{in[i]} << 16;
        if (rest == 2) group |= uint32_t{in[i + 1]} << 8;
        out.push_back(ALPHABET[(group >> 18) & 63]);
        out.push_back(ALPHABET[(group >> 12) & 63]);
        out.push_back(rest == 2 ? ALPHABET[(group >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

void base64DecodeAppend(std::string_view text, std::vector<uint8_t>& out) {
    out.reserve(out.size() + text.size() / 4 * 3 + 3);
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
            out.push_back(static_cast<uint8_t>(bits >> pending));
        }
    }
}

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
