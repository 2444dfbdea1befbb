#include "sounds/wav_reader.hpp"

#include <algorithm>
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

// The bytes of a WAV file in the order they are read: from memory, or from a file a block at a time.
class WavBytes {
public:
    virtual ~WavBytes() = default;
    // The whole size.
    virtual std::size_t size() const = 0;
    // The next n bytes (n at most READ_BLOCK), or nullptr with the reason in `problem`.
    virtual const uint8_t* next(std::size_t n, std::string* problem) = 0;
};

// Samples are decoded a block at a time, so a file is never held whole beside its samples.
constexpr std::size_t READ_BLOCK = std::size_t{1} << 20;

class MemoryBytes final : public WavBytes {
public:
    MemoryBytes(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::size_t size() const override { return size_; }
    const uint8_t* next(std::size_t n, std::string*) override {
        const uint8_t* at = data_ + pos_;
        pos_ += n;
        return at;
    }

private:
    const uint8_t* data_;
    std::size_t size_, pos_ = 0;
};

class FileBytes final : public WavBytes {
public:
    explicit FileBytes(RegularFileReader& file) : file_(file) {}
    std::size_t size() const override { return static_cast<std::size_t>(file_.size()); }
    const uint8_t* next(std::size_t n, std::string* problem) override {
        if (block_.size() < n) block_.resize(n);
        const long long got = file_.read(block_.data(), n, problem);
        if (got < 0) return nullptr;
        // the file became shorter than it was when opened
        if (static_cast<std::size_t>(got) < n) return fail(problem, "a chunk runs past the end of the file"), nullptr;
        return block_.data();
    }

private:
    RegularFileReader& file_;
    std::vector<uint8_t> block_;
};

bool skip(WavBytes& bytes, std::size_t n, std::string* problem) {
    for (std::size_t piece = 0; n > 0; n -= piece) {
        piece = std::min(n, READ_BLOCK);
        if (bytes.next(piece, problem) == nullptr) return false;
    }
    return true;
}

bool readWavBytes(WavBytes& bytes, SoundData& sound, std::string* problem) {
    const std::size_t size = bytes.size();
    if (size < 20) return fail(problem, "not a WAV file");
    const uint8_t* head = bytes.next(12, problem);
    if (head == nullptr) return false;
    if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) return fail(problem, "not a WAV file");

    bool haveFormat = false;
    uint16_t tag = 0, channels = 0, bits = 0;
    uint32_t rate = 0;
    std::size_t sampleBytes = 0;

    std::size_t pos = 12;
    for (;;) {
        if (pos + 8 > size) return fail(problem, "no data chunk");
        const uint8_t* header = bytes.next(8, problem);
        if (header == nullptr) return false;
        uint8_t id[4];
        std::memcpy(id, header, 4);
        const std::size_t chunkSize = u32At(header + 4);
        const std::size_t body = pos + 8;
        if (chunkSize > size - body) return fail(problem, "a chunk runs past the end of the file");
        if (std::memcmp(id, "data", 4) == 0) {
            sampleBytes = chunkSize;
            break;
        }
        std::size_t unread = chunkSize;
        if (std::memcmp(id, "fmt ", 4) == 0 && chunkSize >= 16) {
            const std::size_t used = std::min<std::size_t>(chunkSize, 26);
            const uint8_t* format = bytes.next(used, problem);
            if (format == nullptr) return false;
            haveFormat = true;
            tag = u16At(format);
            channels = u16At(format + 2);
            rate = u32At(format + 4);
            bits = u16At(format + 14);
            if (chunkSize > 25 && tag == 0xFFFE) tag = u16At(format + 24);
            unread -= used;
        }
        pos = body + chunkSize + (chunkSize & 1u);
        if (pos > size) return fail(problem, "a chunk runs past the end of the file");
        if (!skip(bytes, unread + (chunkSize & 1u), problem)) return false;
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
    if (static_cast<double>(frames) > MAX_SOUND_SECONDS * rate) return fail(problem, TOO_LONG);

    sound.sampleRate = static_cast<double>(rate);
    sound.left.resize(frames);
    sound.right.clear();
    if (channels >= 2) sound.right.resize(frames);
    const std::size_t blockFrames = std::max<std::size_t>(1, READ_BLOCK / frameSize);
    for (std::size_t first = 0; first < frames; first += blockFrames) {
        const std::size_t count = std::min(blockFrames, frames - first);
        const uint8_t* block = bytes.next(count * frameSize, problem);
        if (block == nullptr) return false;
        for (std::size_t i = 0; i < count; ++i) {
            const uint8_t* frame = block + i * frameSize;
            sound.left[first + i] = sampleAt(frame, tag, bits);
            if (channels >= 2) sound.right[first + i] = sampleAt(frame + sampleSize, tag, bits);
        }
    }
    return true;
}

}  // namespace

bool readWav(const uint8_t* data, std::size_t size, SoundData& sound, std::string* problem) {
    if (data == nullptr) return fail(problem, "not a WAV file");
    MemoryBytes bytes(data, size);
    return readWavBytes(bytes, sound, problem);
}

bool readWavFile(const std::string& path, SoundData& sound, std::string* problem) {
    RegularFileReader file;
    std::string reason;
    if (!file.open(path, &reason)) {
        if (problem) *problem = reason;
        return false;
    }
    FileBytes bytes(file);
    return readWavBytes(bytes, sound, problem);
}

}  // namespace tolvane
