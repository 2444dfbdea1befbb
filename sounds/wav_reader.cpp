#include "sounds/wav_reader.hpp"

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/regular_file.hpp"

namespace tolvane {
namespace {

uint32_t u32At(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

uint16_t u16At(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

bool fail(std::string* problem, const char* text) {
    if (problem) *problem = text;
    return false;
}

float sampleAt(const uint8_t* p, uint16_t tag, uint16_t bits) {
    if (tag == 3) {
        float value = 0.0f;
        const uint32_t raw = u32At(p);
        std::memcpy(&value, &raw, sizeof value);
        return value;
    }
    if (bits == 16) return static_cast<float>(static_cast<int16_t>(u16At(p)) / 32768.0);
    int32_t value = static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                         (static_cast<uint32_t>(p[2]) << 16));
    if (value & 0x800000) value -= 0x1000000;  // sign-extend 24 bits
    return static_cast<float>(value / 8388608.0);
}

}  // namespace

bool readWav(const uint8_t* data, std::size_t size, SoundData& sound, std::string* problem) {
    if (data == nullptr || size < 20 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
        return fail(problem, "not a WAV file");

    bool haveFormat = false;
    uint16_t tag = 0, channels = 0, bits = 0;
    uint32_t rate = 0;
    const uint8_t* samples = nullptr;
    std::size_t sampleBytes = 0;

    std::size_t pos = 12;
    while (samples == nullptr) {
        if (pos + 8 > size) return fail(problem, "no data chunk");
        const uint8_t* id = data + pos;
        const std::size_t chunkSize = u32At(data + pos + 4);
        const std::size_t body = pos + 8;
        if (chunkSize > size - body) return fail(problem, "a chunk runs past the end of the file");
        if (std::memcmp(id, "fmt ", 4) == 0 && chunkSize >= 16) {
            haveFormat = true;
            tag = u16At(data + body);
            channels = u16At(data + body + 2);
            rate = u32At(data + body + 4);
            bits = u16At(data + body + 14);
            if (chunkSize > 25 && tag == 0xFFFE) tag = u16At(data + body + 24);
        } else if (std::memcmp(id, "data", 4) == 0) {
            samples = data + body;
            sampleBytes = chunkSize;
            break;
        }
        pos = body + chunkSize + (chunkSize & 1u);
        if (pos > size) return fail(problem, "a chunk runs past the end of the file");
    }

    if (!haveFormat) return fail(problem, "no format chunk before the data");
    const bool isFloat = tag == 3 && bits == 32;
    const bool isInteger = tag == 1 && (bits == 16 || bits == 24);
    if (!isFloat && !isInteger) return fail(problem, "only 16- or 24-bit PCM and 32-bit float are read");
    if (channels < 1) return fail(problem, "no channels");
    if (rate < 8000 || rate > 384000) return fail(problem, "sample rate outside 8000 to 384000 Hz");

    const std::size_t sampleSize = bits / 8u;
    const std::size_t frameSize = sampleSize * channels;
    const std::size_t frames = sampleBytes / frameSize;
    if (frames == 0) return fail(problem, "no whole frame of samples");

    sound.sampleRate = static_cast<double>(rate);
    sound.left.resize(frames);
    sound.right.clear();
    if (channels >= 2) sound.right.resize(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const uint8_t* frame = samples + i * frameSize;
        sound.left[i] = sampleAt(frame, tag, bits);
        if (channels >= 2) sound.right[i] = sampleAt(frame + sampleSize, tag, bits);
    }
    return true;
}

bool readWavFile(const std::string& path, SoundData& sound, std::string* problem) {
    std::vector<uint8_t> bytes;
    std::string reason;
    if (!readRegularFile(path, bytes, &reason)) {
        if (problem) *problem = reason;
        return false;
    }
    return readWav(bytes.data(), bytes.size(), sound, problem);
}

}  // namespace tolvane
