#pragma once
// Helpers for the Windows service tests: environment variables for one scope, private folders,
// and where a "C:" path lies on the Linux side of a wine prefix.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/folder_paths.hpp"
#include "platform/utf16_windows.hpp"

namespace tolvane::testing {

// "Müller 日本", the non-ASCII text the tests put into names and paths.
inline const std::string NON_ASCII = "M\xC3\xBCller \xE6\x97\xA5\xE6\x9C\xAC";
inline const std::wstring NON_ASCII_WIDE = L"M\u00FCller \u65E5\u672C";

// Sets (or, for nullopt, removes) an environment variable for one scope.
class ScopedEnvironment {
public:
    ScopedEnvironment(const wchar_t* name, std::optional<std::wstring> value) : name_(name) {
        wchar_t old[32768];
        const DWORD length = GetEnvironmentVariableW(name, old, 32768);
        if (length > 0 && length < 32768) previous_ = std::wstring(old, length);
        SetEnvironmentVariableW(name, value ? value->c_str() : nullptr);
    }
    ~ScopedEnvironment() { SetEnvironmentVariableW(name_, previous_ ? previous_->c_str() : nullptr); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const wchar_t* name_;
    std::optional<std::wstring> previous_;
};

inline bool isFolder(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

inline bool isFile(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

inline std::wstring wide(const std::string& utf8) {
    std::wstring text;
    EXPECT_TRUE(toUtf16(utf8, text)) << utf8;
    return text;
}

// Deletes a folder and everything in it.
inline void removeTree(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring path = folder + L"\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) removeTree(path);
            else DeleteFileW(path.c_str());
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    RemoveDirectoryW(folder.c_str());
}

// A fresh folder under the temporary folder whose name holds non-ASCII text; removed afterwards.
class PrivateFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t temporary[MAX_PATH + 1];
        ASSERT_GT(GetTempPathW(MAX_PATH + 1, temporary), 0u);
        folder_ = std::wstring(temporary) + L"tolvane-test " + NON_ASCII_WIDE + L" " +
                  std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount());
        ASSERT_TRUE(CreateDirectoryW(folder_.c_str(), nullptr));
        folderUtf8_ = toUtf8(folder_);
    }
    void TearDown() override { removeTree(folder_); }

    std::wstring folder_;
    std::string folderUtf8_;
};

// The same place seen through wine's "Z:" drive (the Linux root): "C:\x" becomes
// "Z:\<prefix>\drive_c\x". Empty outside wine's test runs (no WINEPREFIX).
inline std::wstring throughPrefix(const std::wstring& cPath) {
    std::string prefix = environmentValue("WINEPREFIX");
    if (prefix.empty() || cPath.size() < 2 || (cPath[0] != L'C' && cPath[0] != L'c') || cPath[1] != L':')
        return std::wstring();
    std::wstring unixSide = L"Z:" + wide(prefix) + L"\\drive_c" + cPath.substr(2);
    for (wchar_t& c : unixSide)
        if (c == L'/') c = L'\\';
    return unixSide;
}

}  // namespace tolvane::testing
