// encodeWav: the 44-byte header field by field and the samples as they are.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sounds/wav_writer.hpp"

namespace tolvane {
namespace {

// Bytes widen to int before a shift. The top one is cast to unsigned first, since 0x80 or more
// shifted by 24 does not fit a signed int.
uint32_t u32At(const std::vector<uint8_t>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint16_t u16At(const std::vector<uint8_t>& b, std::size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }
std::string textAt(const std::vector<uint8_t>& b, std::size_t at) { return std::string(b.begin() + at, b.begin() + at + 4); }

TEST(WavWriter, EmptyRenderIsTheBareHeader) {
    const std::vector<uint8_t> bytes = encodeWav({}, {}, 48000.0);
    // With no frames the RIFF size is 36, the 44-byte header less its first 8 bytes, and the data
    // size is 0. 80 BB is 48000, and 00 DC 05 is 384000, or 48000 times 8 bytes a frame.
    const std::vector<uint8_t> expected = {
        'R', 'I', 'F', 'F', 36, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 3, 0, 2, 0,
        0x80, 0xBB, 0, 0, 0x00, 0xDC, 0x05, 0, 8, 0, 32, 0, 'd', 'a', 't', 'a', 0, 0, 0, 0};
    EXPECT_EQ(bytes, expected);
}

TEST(WavWriter, HeaderFieldsFollowFramesAndRate) {
    const std::vector<float> left(1000, 0.25f), right(1000, -0.25f);
    const std::vector<uint8_t> bytes = encodeWav(left, right, 44100.0);
    // 1000 frames of two 4-byte floats make 8000 bytes after the header.
    ASSERT_EQ(bytes.size(), 44u + 8000u);
    EXPECT_EQ(textAt(bytes, 0), "RIFF");
    EXPECT_EQ(u32At(bytes, 4), 8000u + 36u);
    EXPECT_EQ(textAt(bytes, 8), "WAVE");
    EXPECT_EQ(textAt(bytes, 12), "fmt ");
    EXPECT_EQ(u32At(bytes, 16), 16u);
    EXPECT_EQ(u16At(bytes, 20), 3u);
    EXPECT_EQ(u16At(bytes, 22), 2u);
    EXPECT_EQ(u32At(bytes, 24), 44100u);
    // Bytes per second: 44100 frames of 8 bytes.
    EXPECT_EQ(u32At(bytes, 28), 352800u);
    EXPECT_EQ(u16At(bytes, 32), 8u);
    EXPECT_EQ(u16At(bytes, 34), 32u);
    EXPECT_EQ(textAt(bytes, 36), "data");
    EXPECT_EQ(u32At(bytes, 40), 8000u);
}

TEST(WavWriter, RateRoundsHalvesAwayFromZero) {
    const struct { double rate; uint32_t written; } cases[] = {
        {47999.5, 48000}, {47999.49, 47999}, {22050.0, 22050}, {96000.4, 96000}};
    for (const auto& c : cases) {
        const std::vector<uint8_t> bytes = encodeWav({0.0f}, {0.0f}, c.rate);
        EXPECT_EQ(u32At(bytes, 24), c.written) << c.rate;
        // The byte rate follows the rounded rate: 47999.5 gives 48000 * 8 = 384000, not 47999.5 *
        // 8 = 383996.
        EXPECT_EQ(u32At(bytes, 28), c.written * 8u) << c.rate;
    }
}

TEST(WavWriter, SamplesAreInterleavedUnchanged) {
    const std::vector<float> left = {1.5f, -2.0f, 0.0f}, right = {0.125f, 3.0e-9f, 1.0f};
    const std::vector<uint8_t> bytes = encodeWav(left, right, 48000.0);
    ASSERT_EQ(bytes.size(), 44u + 24u);
    for (std::size_t i = 0; i < left.size(); ++i) {
        float l = 0.0f, r = 0.0f;
        // Frame i starts at 44 + 8 * i with the left sample, and the right one follows 4 bytes
        // later. memcpy takes over the bit pattern, so the comparison is exact.
        std::memcpy(&l, bytes.data() + 44 + 8 * i, 4);
        std::memcpy(&r, bytes.data() + 48 + 8 * i, 4);
        EXPECT_EQ(l, left[i]);
        EXPECT_EQ(r, right[i]);
    }
    // the last frame, left 0.0 and right 1.0, ends the file with these bytes
    const std::vector<uint8_t> tail(bytes.end() - 8, bytes.end());
    EXPECT_EQ(tail, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0x80, 0x3F}));
}

TEST(WavWriter, RightLongerThanLeftIsCutToLeft) {
    const std::vector<uint8_t> bytes = encodeWav({0.5f}, {0.5f, 0.7f, 0.9f}, 48000.0);
    // The left channel sets the length: one frame, 44 + 8 = 52 bytes, and the two extra right
    // samples are left out.
    EXPECT_EQ(bytes.size(), 52u);
    EXPECT_EQ(u32At(bytes, 40), 8u);
}

}  // namespace
}  // namespace tolvane
