#pragma once
// Samples as bytes: 32-bit IEEE floats, little-endian, in frame order.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

// Base64 of the samples' little-endian bytes. Any thread.
std::string base64OfSamples(const std::vector<float>& samples);
// Appends base64OfSamples(samples) to out. Any thread.
void appendBase64OfSamples(const std::vector<float>& samples, std::string& out);
// Hands base64OfSamples(samples) to write in pieces of at most 64 KiB, in order, so that minutes of
// sound are never one text; stops and returns false as soon as write does. Any thread.
bool writeBase64OfSamples(const std::vector<float>& samples, const std::function<bool(std::string_view)>& write);

// Appends the samples' little-endian bytes to out. Any thread.
void appendSampleBytes(const std::vector<float>& samples, std::string& out);

// The floats held by count x 4 little-endian bytes at data. Any thread.
std::vector<float> samplesFromBytes(const uint8_t* data, std::size_t count);

// The floats held by the base64 text of little-endian bytes, decoded in place (trailing bytes that
// do not fill a float are dropped); `byteCount` gets the number of decoded bytes. Any thread.
std::vector<float> samplesFromBase64(std::string_view text, std::size_t& byteCount);

}  // namespace tolvane
