// The handoff inbox in %APPDATA%\Quendal\Handoff, with a user name outside ASCII: listing,
// clean-up and reading a handed-over sound all go through UTF-16 paths.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "editor/handoff_inbox.hpp"
#include "platform/file_access.hpp"
#include "platform/free_name_file.hpp"
#include "platform/user_folders.hpp"
#include "sounds/base64.hpp"
#include "tests/platform/windows/wine_test_support.hpp"

namespace tolvane {
namespace {

using namespace tolvane::testing;

// A 16-bit mono WAV of the given samples at 8000 Hz.
std::string wavOf(const std::vector<int16_t>& samples) {
    auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    std::string data;
    for (int16_t s : samples) data += u16(static_cast<uint16_t>(s));
    return "RIFF" + u32(36 + static_cast<uint32_t>(data.size())) + "WAVE" + "fmt " + u32(16) + u16(1) + u16(1) +
           u32(8000) + u32(16000) + u16(2) + u16(16) + "data" + u32(static_cast<uint32_t>(data.size())) + data;
}

class WindowsHandoffFolder : public PrivateFolderTest {
protected:
    void SetUp() override {
        PrivateFolderTest::SetUp();
        appData_.emplace(L"APPDATA", folder_ + L"\\Roaming");
        handoff_ = handoffFolderPath();
        ASSERT_TRUE(makeFolderPath(handoff_));
        ASSERT_TRUE(isFolder(folder_ + L"\\Roaming\\Quendal\\Handoff"));
    }
    void TearDown() override {
        appData_.reset();
        PrivateFolderTest::TearDown();
    }
    void put(const std::string& name, const std::string& bytes) {
        ASSERT_EQ(createFreeNameFile(handoff_, name, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                  handoff_ + "\\" + name);
    }
    std::vector<std::string> names() {
        std::vector<std::string> all = plainFileNames(handoff_);
        std::sort(all.begin(), all.end());
        return all;
    }

    std::optional<ScopedEnvironment> appData_;
    std::string handoff_;
};

TEST_F(WindowsHandoffFolder, ListsTheNewestTwentyAndCleansUpTheRest) {
    const int64_t now = unixMilliseconds();
    std::vector<std::string> ids;
    for (int i = 0; i < 25; ++i) {  // 25 handoffs of the last minutes, 0 the newest
        ids.push_back("nimbrel-" + std::to_string(now - 1000 * (i + 1)));
        put(ids.back() + ".json", "{\"name\":\"" + NON_ASCII + " " + std::to_string(i) + "\"}");
        put(ids.back() + "-1.wav", wavOf({0, 100}));
    }
    const std::string old = "nimbrel-" + std::to_string(now - 8LL * 24 * 3600 * 1000);
    put(old + ".json", "{}");
    put("loose-5-1.wav", wavOf({1}));          // a sound without description, long ago
    put(NON_ASCII + ".txt", "not a handoff");  // left alone

    cleanUpHandoffs(handoff_, now);
    const std::string listing = listHandoffs(handoff_);

    std::string expected;
    for (int i = 0; i < 20; ++i)
        expected += ids[i] + "\t" + base64Encode("{\"name\":\"" + NON_ASCII + " " + std::to_string(i) + "\"}") + "\n";
    EXPECT_EQ(listing, expected);
    std::vector<std::string> left;
    for (int i = 0; i < 20; ++i) left.push_back(ids[i] + "-1.wav"), left.push_back(ids[i] + ".json");
    left.push_back(NON_ASCII + ".txt");
    std::sort(left.begin(), left.end());
    EXPECT_EQ(names(), left);
}

TEST_F(WindowsHandoffFolder, ReadsAHandedOverSound) {
    put("abc-123.json", "{}");
    put("abc-123-2.wav", wavOf({16384, -16384, 0}));
    SoundData sound;
    ASSERT_TRUE(readHandoffSound(handoff_, "handoff-abc-123-2", sound));
    EXPECT_EQ(sound.id, "handoff-abc-123-2");
    EXPECT_EQ(sound.sampleRate, 8000.0);
    EXPECT_EQ(sound.left, (std::vector<float>{0.5f, -0.5f, 0.0f}));
    EXPECT_TRUE(sound.right.empty());
    EXPECT_FALSE(readHandoffSound(handoff_, "handoff-abc-123-1", sound));
}

}  // namespace
}  // namespace tolvane
