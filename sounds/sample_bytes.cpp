/*
 * Moves samples between float vectors and little-endian bytes, either raw or as base64 text. On a
 * little-endian host the memory already has the wanted layout and is copied or encoded directly;
 * otherwise each float goes through its 32-bit pattern. The base64 functions leave the text coding
 * to the base64 helpers and deal only with byte order and buffer sizes.
 */
#include "sounds/sample_bytes.hpp"

#include <algorithm>
#include <cstring>
#include <memory>

#include "sounds/base64.hpp"

namespace tolvane {
namespace {

#if defined(_WIN32) || (defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__)
constexpr bool LITTLE_ENDIAN_HOST = true;
#else
// False costs only speed: the shifts used on that path give the same bytes whatever the host's
// order.
constexpr bool LITTLE_ENDIAN_HOST = false;
#endif

void storeLittleEndian(float value, char* out) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    // Shifting the value, not reading its memory, fixes the order: 1.0f is 0x3F800000 and is
    // stored as 00 00 80 3F.
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
}

}  // namespace

void appendSampleBytes(const std::vector<float>& samples, std::string& out) {
    const std::size_t start = out.size();
    out.resize(start + samples.size() * 4);
    if (LITTLE_ENDIAN_HOST) {
        if (!samples.empty()) std::memcpy(&out[start], samples.data(), samples.size() * 4);
        return;
    }
    for (std::size_t i = 0; i < samples.size(); ++i) storeLittleEndian(samples[i], &out[start + i * 4]);
}

void appendBase64OfSamples(const std::vector<float>& samples, std::string& out) {
    if (LITTLE_ENDIAN_HOST) {
        base64EncodeAppend(samples.data(), samples.size() * 4, out);
        return;
    }
    std::string bytes;
    appendSampleBytes(samples, bytes);
    base64EncodeAppend(bytes.data(), bytes.size(), out);
}

bool writeBase64OfSamples(const std::vector<float>& samples, const std::function<bool(std::string_view)>& write) {
    // a whole number of base64 groups per piece, so the pieces join into the text of all samples
    constexpr std::size_t PIECE_SAMPLES = 12288;  // 49152 bytes, 65536 characters
    // no larger than the sound needs, and not cleared: every character is written before it is used
    const std::size_t pieceSamples = std::min(PIECE_SAMPLES, samples.size());
    // A full piece gives (49152 + 2) / 3 * 4 + 1 = 65537 characters; with no samples the size is
    // 1.
    const std::unique_ptr<char[]> text(new char[(pieceSamples * 4 + 2) / 3 * 4 + 1]);
    std::vector<char> bytes(LITTLE_ENDIAN_HOST ? 0 : pieceSamples * 4);
    for (std::size_t first = 0; first < samples.size(); first += PIECE_SAMPLES) {
        const std::size_t count = std::min(PIECE_SAMPLES, samples.size() - first);
        const void* piece = samples.data() + first;
        if (!LITTLE_ENDIAN_HOST) {
            for (std::size_t i = 0; i < count; ++i) storeLittleEndian(samples[first + i], bytes.data() + i * 4);
            piece = bytes.data();
        }
        // The view points into a buffer that the next piece overwrites, so write must use or copy
        // it before returning. Without samples write is never called and the result is true.
        if (!write(std::string_view(text.get(), base64EncodeInto(piece, count * 4, text.get())))) return false;
    }
    return true;
}

std::string base64OfSamples(const std::vector<float>& samples) {
    if (LITTLE_ENDIAN_HOST) return base64Encode(samples.data(), samples.size() * 4);
    std::string bytes;
    appendSampleBytes(samples, bytes);
    return base64Encode(bytes);
}

std::vector<float> samplesFromBytes(const uint8_t* data, std::size_t count) {
    std::vector<float> samples(count);
    if (LITTLE_ENDIAN_HOST) {
        if (count > 0) std::memcpy(samples.data(), data, count * 4);
        return samples;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const uint8_t* b = data + i * 4;
        const uint32_t bits = uint32_t{b[0]} | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24);
        std::memcpy(&samples[i], &bits, 4);
    }
    return samples;
}

std::vector<float> samplesFromBase64(std::string_view text, std::size_t& byteCount) {
    // Rounded up to whole floats so the decoder has room for every byte: a bound of 10 gives 3
    // floats, or 12 bytes.
    std::vector<float> samples((base64DecodedBound(text) + 3) / 4);
    byteCount = base64DecodeInto(text, reinterpret_cast<uint8_t*>(samples.data()));
    // Ten decoded bytes leave 2 samples, while byteCount still says 10, so callers can compare
    // exact lengths.
    samples.resize(byteCount / 4);
    if (!LITTLE_ENDIAN_HOST) {
        for (float& sample : samples) {
            uint8_t b[4];
            // The decoder left the bytes in text order inside the float, so they are taken out and
            // put together again as a value.
            std::memcpy(b, &sample, 4);
            const uint32_t bits = uint32_t{b[0]} | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24);
            std::memcpy(&sample, &bits, 4);
        }
    }
    // Gives memory back only when the slack is worth another allocation: for 800 samples, more
    // than 116 unused places.
    if (samples.capacity() - samples.size() > samples.size() / 8 + 16) samples.shrink_to_fit();  // skipped characters
    return samples;
}

}  // namespace tolvane
