#pragma once
// Standard base64 (RFC 4648 alphabet, "=" padding).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

// Encodes bytes with "=" padding to a multiple of four characters. Any thread.
std::string base64Encode(const void* data, std::size_t size);
// Encodes as base64Encode and appends the text to out. Any thread.
void base64EncodeAppend(const void* data, std::size_t size, std::string& out);
// Encodes as base64Encode into out, which has room for (size + 2) / 3 * 4 characters; returns the
// number written. Any thread.
std::size_t base64EncodeInto(const void* data, std::size_t size, char* out);
inline std::string base64Encode(std::string_view bytes) { return base64Encode(bytes.data(), bytes.size()); }

// Decodes until a zero byte or the end of the text; characters outside the alphabet are
// skipped and leftover bits (fewer than eight) dropped. Any thread.
std::vector<uint8_t> base64Decode(std::string_view text);

// Decodes as base64Decode into a byte text (UTF-8 names and page texts). Any thread.
std::string base64DecodeText(std::string_view text);

// Decodes as base64Decode and appends the bytes to out. Any thread.
void base64DecodeAppend(std::string_view text, std::vector<uint8_t>& out);

// Decodes as base64Decode into out, which has room for base64DecodedBound(text) bytes; returns
// the number of bytes written. Any thread.
std::size_t base64DecodeInto(std::string_view text, uint8_t* out);
inline std::size_t base64DecodedBound(std::string_view text) { return text.size() / 4 * 3 + 3; }

}  // namespace tolvane
