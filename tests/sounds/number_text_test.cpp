#include "sounds/number_text.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace tolvane {
namespace {

struct DoubleCase {
    std::string text;
    bool ok;
    double value;
    std::size_t end;  // position after the read
};

TEST(NumberText, ReadsDecimalsLikeAStream) {
    const std::vector<DoubleCase> cases = {
        {"1.5", true, 1.5, 3},       {"  -2.25 x", true, -2.25, 7}, {"+3", true, 3.0, 2},
        {".5", true, 0.5, 2},        {"5.", true, 5.0, 2},          {"1e3", true, 1000.0, 3},
        {"2.5E-1", true, 0.25, 6},   {"1e", true, 1.0, 1},          {"1e+", true, 1.0, 1},
        {"1.5.3", true, 1.5, 3},     {"0.5abc", true, 0.5, 3},      {"1e-400", true, 0.0, 6},
        {"0.00001e-400", true, 0.0, 12},
        {"", false, 0, 0},           {"   ", false, 0, 0},          {"abc", false, 0, 0},
        {"-", false, 0, 0},          {".", false, 0, 0},            {"nan", false, 0, 0},
        {"inf", false, 0, 0},        {"1e400", false, 0, 0},        {"-1e400", false, 0, 0},
        {"0x10", true, 0.0, 1},
    };
    for (const auto& c : cases) {
        std::size_t pos = 0;
        double value = -7.0;
        EXPECT_EQ(readDouble(c.text, pos, value), c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : -7.0) << c.text;
        EXPECT_EQ(pos, c.end) << c.text;
    }
}

TEST(NumberText, ReadsFloatsAndIntegersWithinTheirTypes) {
    std::size_t pos = 0;
    float f = 0.0f;
    EXPECT_FALSE(readFloat("1e39", pos, f));
    EXPECT_TRUE(readFloat("1e38", pos, f));
    EXPECT_FLOAT_EQ(f, 1e38f);

    struct IntCase {
        std::string text;
        bool ok;
        int32_t value;
    };
    const std::vector<IntCase> cases = {
        {"42", true, 42},  {" -3", true, -3}, {"+7", true, 7}, {"1.5", true, 1},
        {"2147483647", true, 2147483647}, {"2147483648", false, 0}, {"x", false, 0}, {"-", false, 0},
    };
    for (const auto& c : cases) {
        std::size_t at = 0;
        int32_t value = 0;
        EXPECT_EQ(readInt32(c.text, at, value), c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST(NumberText, LeadingNumbersFollowTheCLibrary) {
    EXPECT_EQ(leadingDouble("44100.5 Hz"), 44100.5);
    EXPECT_EQ(leadingDouble(""), 0.0);
    EXPECT_EQ(leadingDouble("x1"), 0.0);
    EXPECT_EQ(leadingDouble("1e999"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(leadingInt64(" 12abc"), 12);
    EXPECT_EQ(leadingInt64("-5"), -5);
    EXPECT_EQ(leadingInt64("none"), 0);
    EXPECT_EQ(leadingInt64("99999999999999999999"), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(leadingInt64("-99999999999999999999"), std::numeric_limits<int64_t>::min());
}

TEST(NumberText, IgnoresTheProcessLocale) {
    const char* previous = std::setlocale(LC_ALL, nullptr);
    const std::string saved = previous ? previous : "C";
    const bool switched = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    EXPECT_EQ(leadingDouble("1.5"), 1.5);
    EXPECT_EQ(leadingDouble("1,5"), 1.0);
    std::setlocale(LC_ALL, saved.c_str());
    if (!switched) GTEST_SKIP() << "no German locale installed";
}

TEST(NumberText, ReadsWords) {
    std::size_t pos = 0;
    std::string_view word;
    const std::string text = " param\tmix\r";
    ASSERT_TRUE(readWord(text, pos, word));
    EXPECT_EQ(word, "param");
    ASSERT_TRUE(readWord(text, pos, word));
    EXPECT_EQ(word, "mix");
    EXPECT_FALSE(readWord(text, pos, word));
}

}  // namespace
}  // namespace tolvane
