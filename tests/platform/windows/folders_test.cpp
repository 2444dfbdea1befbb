// The data, clips, drag and handoff folders on Windows, with UTF-16 paths throughout.
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "platform/data_folder.hpp"
#include "platform/file_access.hpp"
#include "platform/file_lock.hpp"
#include "platform/regular_file.hpp"
#include "platform/user_folders.hpp"
#include "tests/platform/windows/wine_test_support.hpp"

namespace tolvane {
namespace {

using namespace tolvane::testing;

std::wstring knownFolder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    std::wstring result;
    if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path))) result = path;
    CoTaskMemFree(path);
    return result;
}

// Each folder is where a Windows user has it, and once made it is a real folder inside the
// wine prefix (never a link into the Linux home).
TEST(WindowsUserFolders, LieWhereWindowsPutsThemAndInsideThePrefix) {
    wchar_t temporary[MAX_PATH + 1];
    ASSERT_GT(GetTempPathW(MAX_PATH + 1, temporary), 0u);
    const std::wstring appData = wide(environmentValue("APPDATA"));
    ASSERT_FALSE(appData.empty());
    struct Case {
        const char* what;
        std::string path;
        std::wstring expected;
    } cases[] = {
        {"clips", clipsFolderPath(), knownFolder(FOLDERID_Documents) + L"\\Tolvane Clips"},
        {"drag", dragFolderPath(), std::wstring(temporary) + L"Tolvane Drag"},
        {"handoff", handoffFolderPath(), appData + L"\\Quendal\\Handoff"},
        {"data", dataFolderPath(), appData + L"\\Quendal\\Tolvane"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(wide(c.path), c.expected);
        ASSERT_TRUE(makeFolderPath(c.path));
        EXPECT_TRUE(makeFolderPath(c.path)) << "an existing folder is no error";
        EXPECT_TRUE(isFolder(c.expected));
        const std::wstring unixSide = throughPrefix(c.expected);
        ASSERT_FALSE(unixSide.empty()) << "run under wine with WINEPREFIX set, on drive C:";
        EXPECT_TRUE(isFolder(unixSide)) << toUtf8(unixSide);
    }
}

TEST(WindowsUserFolders, MakeFolderPathRefusesWhatIsNoAbsoluteFolder) {
    EXPECT_FALSE(makeFolderPath(""));
    EXPECT_FALSE(makeFolderPath("relative\\folder"));
    EXPECT_FALSE(makeFolderPath("C:relative"));
    EXPECT_FALSE(makeFolderPath("C:\\a\xC3("));  // not UTF-8
}

class WindowsDataFolder : public PrivateFolderTest {};

TEST_F(WindowsDataFolder, FollowsAppDataAndFallsBackToDriveC) {
    struct Case {
        const char* what;
        std::optional<std::wstring> appData;
        std::wstring expected;
    } cases[] = {
        {"set", folder_, folder_ + L"\\Quendal\\Tolvane"},
        {"trailing separators", folder_ + L"\\\\", folder_ + L"\\Quendal\\Tolvane"},
        {"unset", std::nullopt, L"C:\\Quendal\\Tolvane"},
        {"empty", std::wstring(), L"C:\\Quendal\\Tolvane"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedEnvironment appData(L"APPDATA", c.appData);
        EXPECT_EQ(wide(dataFolderPath()), c.expected);
        EXPECT_EQ(wide(handoffFolderPath()), c.expected.substr(0, c.expected.size() - 8) + L"\\Handoff");
    }
}

TEST_F(WindowsDataFolder, OpenDataFileMakesBothFoldersAndKeepsNonAsciiNames) {
    ScopedEnvironment appData(L"APPDATA", folder_);
    const std::string name = NON_ASCII + ".txt";
    const char content[] = "window storage \xE2\x82\xAC";
    std::FILE* file = openDataFile(name, "wb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(std::fwrite(content, 1, sizeof content - 1, file), sizeof content - 1);
    EXPECT_EQ(std::fclose(file), 0);

    // the name on disk is the UTF-16 form of the UTF-8 name
    EXPECT_TRUE(isFile(folder_ + L"\\Quendal\\Tolvane\\" + NON_ASCII_WIDE + L".txt"));
    file = openDataFile(name, "rb");
    ASSERT_NE(file, nullptr);
    char back[64] = {};
    EXPECT_EQ(std::fread(back, 1, sizeof back, file), sizeof content - 1);
    std::fclose(file);
    EXPECT_STREQ(back, content);
}

TEST_F(WindowsDataFolder, RefusedNamesOpenNothingAndMakeNothing) {
    ScopedEnvironment appData(L"APPDATA", folder_);
    for (const char* name : {"", ".", "..", "a/b", "a\\b", "c:x", "..\\up.txt", "bad \xC3( utf8"}) {
        SCOPED_TRACE(name);
        std::FILE* file = openDataFile(name, "wb");
        EXPECT_EQ(file, nullptr);
        if (file) std::fclose(file);
    }
    EXPECT_TRUE(plainFileNames(folderUtf8_ + "\\Quendal\\Tolvane").empty());
    EXPECT_FALSE(isFile(folder_ + L"\\up.txt"));
}

TEST_F(WindowsDataFolder, WithoutAppDataTheFilesGoToDriveC) {
    ScopedEnvironment appData(L"APPDATA", std::nullopt);
    std::FILE* file = openDataFile("fallback-check.txt", "wb");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    EXPECT_TRUE(isFile(L"C:\\Quendal\\Tolvane\\fallback-check.txt"));
    EXPECT_TRUE(isFile(throughPrefix(L"C:\\Quendal\\Tolvane\\fallback-check.txt")));
    DeleteFileW(L"C:\\Quendal\\Tolvane\\fallback-check.txt");
}

TEST_F(WindowsDataFolder, AWholeFileWriteReplacesTheFileOrLeavesItAsItWas) {
    const std::string path = folderUtf8_ + "\\" + NON_ASCII + ".txt";
    ASSERT_TRUE(writeRegularFile(path, "a longer first text", 19));
    ASSERT_TRUE(writeRegularFile(path, "short", 5));  // ReplaceFileW over the old one
    std::string bytes;
    ASSERT_TRUE(readWholeFile(path, bytes));
    EXPECT_EQ(bytes, "short");
    // a file another program holds open (sharing no deletion) cannot be replaced: it keeps its
    // bytes, and no new file is left beside it
    const HANDLE held = CreateFileW((folder_ + L"\\" + NON_ASCII_WIDE + L".txt").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(writeRegularFile(path, "other", 5));
    CloseHandle(held);
    ASSERT_TRUE(readWholeFile(path, bytes));
    EXPECT_EQ(bytes, "short");
    EXPECT_EQ(plainFileNames(folderUtf8_), std::vector<std::string>{NON_ASCII + ".txt"});
    // a folder in the file's place is refused
    ASSERT_TRUE(CreateDirectoryW((folder_ + L"\\taken").c_str(), nullptr));
    EXPECT_FALSE(writeRegularFile(folderUtf8_ + "\\taken", "x", 1));
}

TEST_F(WindowsDataFolder, AFileLockMakesTheNextHolderWait) {
    const std::string path = folderUtf8_ + "\\" + NON_ASCII + ".lock";
    std::atomic<bool> released{false}, takenAfter{false};
    auto first = std::make_unique<FileLock>(path);
    ASSERT_TRUE(first->locked());
    std::thread other([&] {
        const FileLock second(path);  // another handle: waits as another process would
        takenAfter = second.locked() && released.load();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    released = true;
    first.reset();
    other.join();
    EXPECT_TRUE(takenAfter.load());
}

class WindowsFileAccess : public PrivateFolderTest {};

TEST_F(WindowsFileAccess, NonAsciiNamesAreListedReadAndDeleted) {
    const std::string path = folderUtf8_ + "\\" + NON_ASCII + ".wav";
    std::FILE* file = openFile(path, "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("RIFF", file);
    std::fclose(file);
    ASSERT_TRUE(CreateDirectoryW((folder_ + L"\\sub folder").c_str(), nullptr));

    EXPECT_EQ(plainFileNames(folderUtf8_), std::vector<std::string>{NON_ASCII + ".wav"}) << "folders are left out";
    std::string bytes;
    EXPECT_TRUE(readWholeFile(folderUtf8_ + "/" + NON_ASCII + ".wav", bytes)) << "\"/\" separates too";
    EXPECT_EQ(bytes, "RIFF");
    EXPECT_TRUE(deleteFile(path));
    EXPECT_FALSE(deleteFile(path));
    EXPECT_FALSE(readWholeFile(path, bytes));
    EXPECT_TRUE(plainFileNames(folderUtf8_ + "\\missing").empty());
}

}  // namespace
}  // namespace tolvane
