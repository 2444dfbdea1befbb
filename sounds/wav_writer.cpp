#include "sounds/wav_writer.hpp"

#include <cmath>
#include <cstring>

namespace tolvane {
namespace {

void appendText(std::vector<uint8_t>& out, const char (&text)[5]) { out.insert(out.end(), text, text + 4); }

void appendU32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void appendU16(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void appendFloat(uint8_t* at, float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(bits >> (8 * i));
}

}  // namespace

std::vector<uint8_t> encodeWav(const std::vector<float>& left, const std::vector<float>& right, double sampleRate) {
    const std::size_t frames = left.size();
    // the size fields wrap in 32 bits, as the format has it
    const uint32_t dataBytes = static_cast<uint32_t>(frames) * 8u;
    const double rounded = std::round(sampleRate);
    const uint32_t rate = std::isfinite(rounded) && rounded > 0.0 && rounded < 4294967296.0
                              ? static_cast<uint32_t>(rounded)
                              : 0u;

    std::vector<uint8_t> out;
    out.reserve(44 + frames * 8);
    appendText(out, "RIFF");
    appendU32(out, dataBytes + 36u);
    appendText(out, "WAVE");
    appendText(out, "fmt ");
    appendU32(out, 16);
    appendU16(out, 3);  // IEEE float
    appendU16(out, 2);
    appendU32(out, rate);
    appendU32(out, rate * 8u);
    appendU16(out, 8);
    appendU16(out, 32);
    appendText(out, "data");
    appendU32(out, dataBytes);

    out.resize(44 + frames * 8);
    uint8_t* at = out.data() + 44;
    for (std::size_t i = 0; i < frames; ++i, at += 8) {
        appendFloat(at, left[i]);
        appendFloat(at + 4, right[i]);
    }
    return out;
}

}  // namespace tolvane
