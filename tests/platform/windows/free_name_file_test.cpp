// New files under free names with CREATE_NEW: never replacing a file, UTF-16 names on disk.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/file_access.hpp"
#include "platform/free_name_file.hpp"
#include "tests/platform/windows/wine_test_support.hpp"

namespace tolvane {
namespace {

using namespace tolvane::testing;

class WindowsFreeNameFile : public PrivateFolderTest {
protected:
    std::string create(const std::string& name, const std::string& bytes) {
        return createFreeNameFile(folderUtf8_, name, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    std::string contentOf(const std::string& path) {
        std::string bytes;
        EXPECT_TRUE(readWholeFile(path, bytes)) << path;
        return bytes;
    }
};

TEST_F(WindowsFreeNameFile, TakenNamesGetTheNextNumberAndKeepTheirContent) {
    struct Case {
        const char* name;
        const char* second;
    } cases[] = {{"clip.wav", "clip 2.wav"}, {"take", "take 2"}, {"a.b.wav", "a.b 2.wav"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string first = create(c.name, "first");
        const std::string second = create(c.name, "second");
        EXPECT_EQ(first, folderUtf8_ + "\\" + c.name);
        EXPECT_EQ(second, folderUtf8_ + "\\" + c.second);
        EXPECT_EQ(contentOf(first), "first");
        EXPECT_EQ(contentOf(second), "second");
    }
    EXPECT_EQ(create("clip.wav", ""), folderUtf8_ + "\\clip 3.wav") << "an empty file is a file too";
}

TEST_F(WindowsFreeNameFile, NonAsciiNamesAreWrittenAsUtf16AndReadBack) {
    const std::string name = NON_ASCII + ".wav";
    const std::string bytes("RIFF\0\x01\x02", 7);
    const std::string path = create(name, bytes);
    ASSERT_EQ(path, folderUtf8_ + "\\" + name);
    EXPECT_TRUE(isFile(folder_ + L"\\" + NON_ASCII_WIDE + L".wav"));
    EXPECT_EQ(plainFileNames(folderUtf8_), std::vector<std::string>{name});
    EXPECT_EQ(contentOf(path), bytes);
    EXPECT_EQ(create(name, "x"), folderUtf8_ + "\\" + NON_ASCII + " 2.wav");
}

TEST_F(WindowsFreeNameFile, RefusedNamesAndFoldersCreateNothing) {
    for (const char* name : {"a:b.wav", "what?.wav", "x*y.wav", "<a>.wav", "a|b.wav", "say \"hi\".wav",
                             "sub\\x.wav", "sub/x.wav", "bad \xC3( utf8.wav", ""}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(create(name, "x"), "");
    }
    EXPECT_TRUE(plainFileNames(folderUtf8_).empty());
    EXPECT_EQ(createFreeNameFile(folderUtf8_ + "\\missing", "a.wav", nullptr, 0), "");
    EXPECT_EQ(createFreeNameFile("", "a.wav", nullptr, 0), "");
}

TEST_F(WindowsFreeNameFile, AFileHeldOpenByAnotherProgramIsPassedOver) {
    const std::wstring held = folder_ + L"\\held.wav";
    const HANDLE file = CreateFileW(held.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(create("held.wav", "mine"), folderUtf8_ + "\\held 2.wav");
    CloseHandle(file);
}

}  // namespace
}  // namespace tolvane
