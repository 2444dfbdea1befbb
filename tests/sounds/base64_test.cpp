#include "sounds/base64.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane {
namespace {

struct Base64Case {
    std::string bytes;
    std::string text;
};

TEST(Base64, EncodesStandardVectors) {
    const std::vector<Base64Case> cases = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
        {std::string("\xff\xfe\x00", 3), "//4A"}, {std::string("\xfb\xef", 2), "++8="},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base64Encode(c.bytes), c.text) << c.bytes;
        EXPECT_EQ(base64DecodeText(c.text), c.bytes) << c.text;
    }
}

TEST(Base64, DecoderSkipsCharactersOutsideTheAlphabet) {
    const std::vector<Base64Case> cases = {
        {"foobar", "Zm9v\nYmFy"},
        {"foobar", " Z m 9 v\r\n\tYmFy "},
        {"fo", "Zm8"},                // without padding
        {"fo", "Zm8="},               // with padding
        {"fo", "Z=m=8"},              // "=" anywhere
        {"fo", "Zm-_8"},              // base64url characters are not in the alphabet
        {"f", "Zg"},                  // two characters give one byte
        {"foo", "Zm9vY"},             // one leftover character adds nothing
        {"", "="},
        {"", "A"},
        {"foo", std::string("Zm9v\0YmFy", 9)},  // a zero byte ends the text
    };
    for (const auto& c : cases) EXPECT_EQ(base64DecodeText(c.text), c.bytes) << c.text;
}

TEST(Base64, RoundTripsEveryByteValueAtEveryLength) {
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
    for (std::size_t length = 0; length <= bytes.size(); length += 1) {
        const std::string part = bytes.substr(bytes.size() - length);
        const std::string text = base64Encode(part);
        EXPECT_EQ(text.size() % 4, 0u);
        EXPECT_EQ(text.size(), (length + 2) / 3 * 4);
        EXPECT_EQ(base64DecodeText(text), part);
    }
}

TEST(Base64, DecodeAppendKeepsEarlierBytes) {
    std::vector<uint8_t> out = {1, 2};
    base64DecodeAppend("Zm8=", out);
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 'f', 'o'}));
}

}  // namespace
}  // namespace tolvane
