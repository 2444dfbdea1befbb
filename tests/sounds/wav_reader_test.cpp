// readWav: the forms it reads, the chunk walk, and every way a file is refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "sounds/wav_reader.hpp"
#include "sounds/wav_writer.hpp"

namespace tolvane {
namespace {

using Bytes = std::vector<uint8_t>;

void put32(Bytes& b, uint32_t v) { for (int s = 0; s < 32; s += 8) b.push_back(static_cast<uint8_t>(v >> s)); }
void put16(Bytes& b, uint16_t v) { b.push_back(static_cast<uint8_t>(v)); b.push_back(static_cast<uint8_t>(v >> 8)); }
void putText(Bytes& b, const char* t) { for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(t[i])); }

// A RIFF file of the given chunks: each an id and its body.
Bytes riff(const std::vector<std::pair<const char*, Bytes>>& chunks) {
    Bytes body;
    putText(body, "WAVE");
    for (const auto& [id, data] : chunks) {
        putText(body, id);
        put32(body, static_cast<uint32_t>(data.size()));
        body.insert(body.end(), data.begin(), data.end());
        if (data.size() % 2 == 1) body.push_back(0);
    }
    Bytes file;
    putText(file, "RIFF");
    put32(file, static_cast<uint32_t>(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

Bytes format(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, std::size_t extra = 0, uint16_t sub = 0) {
    Bytes f;
    put16(f, tag);
    put16(f, channels);
    put32(f, rate);
    put32(f, rate * channels * bits / 8);
    put16(f, static_cast<uint16_t>(channels * bits / 8));
    put16(f, bits);
    if (extra > 0) {
        Bytes tail(extra, 0);
        if (extra >= 10) { tail[8] = static_cast<uint8_t>(sub); tail[9] = static_cast<uint8_t>(sub >> 8); }
        f.insert(f.end(), tail.begin(), tail.end());
    }
    return f;
}

Bytes pcm16(std::initializer_list<int16_t> samples) {
    Bytes d;
    for (int16_t s : samples) put16(d, static_cast<uint16_t>(s));
    return d;
}

bool read(const Bytes& bytes, SoundData& sound, std::string* problem = nullptr) {
    return readWav(bytes.data(), bytes.size(), sound, problem);
}

// The same bytes read back from a file, which is decoded a block at a time.
bool readFromFile(const Bytes& bytes, SoundData& sound, std::string* problem = nullptr) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("tolvane-wav-blocks-" + std::to_string(::getpid()) + ".wav");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const bool ok = readWavFile(path.string(), sound, problem);
    std::filesystem::remove(path);
    return ok;
}

TEST(WavReader, Reads16BitStereo) {
    SoundData sound;
    ASSERT_TRUE(read(riff({{"fmt ", format(1, 2, 44100, 16)}, {"data", pcm16({16384, -32768, 32767, 0})}}), sound));
    EXPECT_EQ(sound.sampleRate, 44100.0);
    ASSERT_EQ(sound.left.size(), 2u);
    ASSERT_EQ(sound.right.size(), 2u);
    EXPECT_FLOAT_EQ(sound.left[0], 0.5f);
    EXPECT_FLOAT_EQ(sound.right[0], -1.0f);
    EXPECT_FLOAT_EQ(sound.left[1], 32767.0f / 32768.0f);
    EXPECT_FLOAT_EQ(sound.right[1], 0.0f);
}

TEST(WavReader, Reads24BitMonoSignExtended) {
    const Bytes data = {0x00, 0x00, 0x40, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x80};
    SoundData sound;
    ASSERT_TRUE(read(riff({{"fmt ", format(1, 1, 22050, 24)}, {"data", data}}), sound));
    ASSERT_EQ(sound.left.size(), 3u);
    EXPECT_TRUE(sound.right.empty());
    EXPECT_FLOAT_EQ(sound.left[0], 0.5f);
    EXPECT_FLOAT_EQ(sound.left[1], -1.0f / 8388608.0f);
    EXPECT_FLOAT_EQ(sound.left[2], -1.0f);
}

TEST(WavReader, ReadsWhatTheWriterWrites) {
    const std::vector<float> left = {0.25f, -1.5f, 2.0f}, right = {0.0f, 1.0f, -0.125f};
    const Bytes bytes = encodeWav(left, right, 96000.0);
    SoundData sound;
    ASSERT_TRUE(read(bytes, sound));
    EXPECT_EQ(sound.left, left);
    EXPECT_EQ(sound.right, right);
    EXPECT_EQ(sound.sampleRate, 96000.0);
}

TEST(WavReader, ExtensibleFormatUsesItsSubFormatAndExtraChannelsAreIgnored) {
    Bytes data;
    for (float v : {0.5f, -0.5f, 0.9f}) { uint32_t b; std::memcpy(&b, &v, 4); put32(data, b); }
    SoundData sound;
    ASSERT_TRUE(read(riff({{"fmt ", format(0xFFFE, 3, 48000, 32, 24, 3)}, {"data", data}}), sound));
    ASSERT_EQ(sound.left.size(), 1u);
    EXPECT_EQ(sound.left[0], 0.5f);
    EXPECT_EQ(sound.right[0], -0.5f);
}

TEST(WavReader, SkipsOtherChunksWithTheirPadByte) {
    SoundData sound;
    ASSERT_TRUE(read(riff({{"LIST", Bytes(5, 'x')}, {"fmt ", format(1, 1, 8000, 16)}, {"junk", Bytes(3, 1)},
                           {"data", pcm16({8192, 8192, 8192})}}), sound));
    EXPECT_EQ(sound.left.size(), 3u);
    EXPECT_FLOAT_EQ(sound.left[2], 0.25f);
}

TEST(WavReader, PartFrameAtTheEndIsDropped) {
    Bytes data = pcm16({1000, 2000, 3000});  // one and a half stereo frames
    SoundData sound;
    ASSERT_TRUE(read(riff({{"fmt ", format(1, 2, 48000, 16)}, {"data", data}}), sound));
    EXPECT_EQ(sound.left.size(), 1u);
}

TEST(WavReader, RefusesWhatItCannotRead) {
    const Bytes good = riff({{"fmt ", format(1, 1, 48000, 16)}, {"data", pcm16({1, 2})}});
    Bytes truncated = good;
    truncated.resize(truncated.size() - 1);  // the data chunk runs past the end
    Bytes notRiff = good;
    notRiff[0] = 'X';
    Bytes notWave = good;
    notWave[8] = 'X';
    const struct { const char* what; Bytes bytes; } cases[] = {
        {"too short", Bytes(good.begin(), good.begin() + 19)},
        {"not RIFF", notRiff},
        {"not WAVE", notWave},
        {"data past the end", truncated},
        {"no data chunk", riff({{"fmt ", format(1, 1, 48000, 16)}})},
        {"no format chunk", riff({{"data", pcm16({1, 2})}})},
        {"format chunk too short", riff({{"fmt ", Bytes(14, 0)}, {"data", pcm16({1, 2})}})},
        {"32-bit integer", riff({{"fmt ", format(1, 1, 48000, 32)}, {"data", Bytes(8, 0)}})},
        {"64-bit float", riff({{"fmt ", format(3, 1, 48000, 64)}, {"data", Bytes(16, 0)}})},
        {"8-bit", riff({{"fmt ", format(1, 1, 48000, 8)}, {"data", Bytes(4, 0)}})},
        {"no channels", riff({{"fmt ", format(1, 0, 48000, 16)}, {"data", pcm16({1, 2})}})},
        {"rate 7999", riff({{"fmt ", format(1, 1, 7999, 16)}, {"data", pcm16({1, 2})}})},
        {"rate 384001", riff({{"fmt ", format(1, 1, 384001, 16)}, {"data", pcm16({1, 2})}})},
        {"less than a frame", riff({{"fmt ", format(1, 2, 48000, 24)}, {"data", Bytes(5, 0)}})},
    };
    for (const auto& c : cases) {
        SoundData sound;
        std::string problem, fileProblem;
        EXPECT_FALSE(read(c.bytes, sound, &problem)) << c.what;
        EXPECT_FALSE(problem.empty()) << c.what;
        EXPECT_FALSE(readFromFile(c.bytes, sound, &fileProblem)) << c.what;
        EXPECT_EQ(fileProblem, problem) << c.what;
    }
    SoundData edge;
    EXPECT_TRUE(read(riff({{"fmt ", format(1, 1, 384000, 16)}, {"data", pcm16({1})}}), edge));
    EXPECT_TRUE(read(riff({{"fmt ", format(1, 1, 8000, 16)}, {"data", pcm16({1})}}), edge));
}

TEST(WavReader, AFileReadInBlocksGivesWhatItsBytesGive) {
    // frames of 6, 4 and 12 bytes never line up with the blocks; an odd chunk of 1.5 MiB before
    // the format is skipped across blocks
    const struct { uint16_t tag, channels, bits; } forms[] = {{1, 2, 24}, {3, 1, 32}, {1, 6, 16}};
    for (const auto& form : forms) {
        Bytes data((1u << 21) + 1234);
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
        if (form.tag == 3)  // finite floats: the low three bytes vary, the high byte stays 0x3e
            for (std::size_t i = 3; i < data.size(); i += 4) data[i] = 0x3e;
        const Bytes file = riff({{"LIST", Bytes((3u << 19) + 1, 'x')},
                                 {"fmt ", format(form.tag, form.channels, 44100, form.bits)},
                                 {"data", data}});
        SoundData fromMemory, fromFile;
        ASSERT_TRUE(read(file, fromMemory)) << form.bits;
        ASSERT_TRUE(readFromFile(file, fromFile)) << form.bits;
        const std::size_t frames = data.size() / (form.channels * form.bits / 8u);
        ASSERT_EQ(fromFile.left.size(), frames);
        EXPECT_EQ(fromFile.right.size(), form.channels > 1 ? frames : 0u);
        EXPECT_EQ(fromFile.left, fromMemory.left) << form.bits;
        EXPECT_EQ(fromFile.right, fromMemory.right) << form.bits;
        EXPECT_EQ(fromFile.sampleRate, 44100.0);
    }
    // the last frame, checked against its bytes (24-bit stereo: the right sample of the last frame)
    Bytes data(12, 0);
    data[9] = 0x00, data[10] = 0x00, data[11] = 0xC0;  // -0.5
    SoundData sound;
    ASSERT_TRUE(readFromFile(riff({{"fmt ", format(1, 2, 48000, 24)}, {"data", data}}), sound));
    ASSERT_EQ(sound.right.size(), 2u);
    EXPECT_EQ(sound.right[1], -0.5f);
}

// Ten minutes is the longest sound read: a longer one is refused from its header, before a
// sample is read or a buffer made for it, however large the file.
TEST(WavReader, ASoundOverTenMinutesIsRefusedFromItsHeader) {
    const auto silence = [](std::size_t frames) { return riff({{"fmt ", format(1, 1, 8000, 16)}, {"data", Bytes(frames * 2, 0)}}); };
    SoundData sound;
    std::string problem;
    ASSERT_TRUE(read(silence(600 * 8000), sound, &problem)) << problem;
    EXPECT_EQ(sound.left.size(), 600u * 8000u);
    SoundData refused;
    EXPECT_FALSE(read(silence(600 * 8000 + 1), refused, &problem));
    EXPECT_EQ(problem, TOO_LONG);
    EXPECT_TRUE(refused.left.empty());

    // a 2 GB file (sparse: only its header is written) of 32-bit float stereo at 48 kHz
    const auto path = std::filesystem::temp_directory_path() / ("tolvane-long-" + std::to_string(::getpid()) + ".wav");
    const uint32_t dataBytes = 2000000000u;
    Bytes head;
    putText(head, "RIFF");
    put32(head, 36 + dataBytes);
    putText(head, "WAVE");
    putText(head, "fmt ");
    put32(head, 16);
    const Bytes fmt = format(3, 2, 48000, 32);
    head.insert(head.end(), fmt.begin(), fmt.end());
    putText(head, "data");
    put32(head, dataBytes);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(head.data()), head.size());
    std::filesystem::resize_file(path, head.size() + dataBytes);
    problem.clear();
    EXPECT_FALSE(readWavFile(path.string(), refused, &problem));
    EXPECT_EQ(problem, TOO_LONG);
    EXPECT_TRUE(refused.left.empty());
    std::filesystem::remove(path);
}

TEST(WavReader, ReadsAFileAndReportsAMissingOne) {
    const auto path = std::filesystem::temp_directory_path() / "tolvane-wav-reader-test.wav";
    const Bytes bytes = encodeWav({0.5f, 0.25f}, {0.5f, 0.25f}, 48000.0);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    SoundData sound;
    EXPECT_TRUE(readWavFile(path.string(), sound));
    EXPECT_EQ(sound.left.size(), 2u);
    std::filesystem::remove(path);
    std::string problem;
    EXPECT_FALSE(readWavFile(path.string(), sound, &problem));
    EXPECT_EQ(problem.rfind("cannot open the file", 0), 0u) << problem;
}

}  // namespace
}  // namespace tolvane
