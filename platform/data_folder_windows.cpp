// The data folder on Windows: %APPDATA%\Quendal\Tolvane, on drive "C:" when APPDATA is not set.
// Paths are UTF-16; names given as UTF-8 are converted.
#ifndef _CRT_SECURE_NO_WARNINGS
#define _CRT_SECURE_NO_WARNINGS  // _wfopen is the call wanted here
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/data_folder.hpp"

namespace tolvane {
namespace {

// UTF-8 to UTF-16; false for text that is not valid UTF-8.
bool toWide(const std::string& utf8, std::wstring& wide) {
    wide.clear();
    if (utf8.empty()) return true;
    if (utf8.size() > 0x7fffffff) return false;
    const int length = static_cast<int>(utf8.size());
    const int needed = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, nullptr, 0);
    if (needed <= 0) return false;
    wide.resize(static_cast<std::size_t>(needed));
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, &wide[0], needed) == needed;
}

std::string toUtf8(const std::wstring& wide) {
    if (wide.empty() || wide.size() > 0x7fffffff) return std::string();
    const int length = static_cast<int>(wide.size());
    const int needed = WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return std::string();
    std::string utf8(static_cast<std::size_t>(needed), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, &utf8[0], needed, nullptr, nullptr);
    return utf8;
}

// %APPDATA%, or "C:" when it is unset or empty.
std::wstring baseFolder() {
    std::wstring base;
    const DWORD needed = GetEnvironmentVariableW(L"APPDATA", nullptr, 0);
    if (needed > 1) {
        base.resize(needed);
        const DWORD written = GetEnvironmentVariableW(L"APPDATA", &base[0], needed);
        base.resize(written < needed ? written : 0);
    }
    if (base.empty()) base = L"C:";
    while (base.size() > 2 && (base.back() == L'\\' || base.back() == L'/')) base.pop_back();
    return base;
}

// Creates one folder; an existing folder is no error.
void makeFolder(const std::wstring& path) {
    // Fails with ERROR_ALREADY_EXISTS once the folder is there; any other failure shows when
    // the file is opened.
    CreateDirectoryW(path.c_str(), nullptr);
}

std::wstring folderPath() { return baseFolder() + L"\\Quendal\\Tolvane"; }

}  // namespace

bool isPlainDataFileName(const std::string& utf8Name) {
    if (utf8Name.empty() || utf8Name == "." || utf8Name == "..") return false;
    return utf8Name.find_first_of(std::string("/\\:\0", 4)) == std::string::npos;
}

std::string dataFolderPath() { return toUtf8(folderPath()); }

std::FILE* openDataFile(const std::string& utf8Name, const char* mode) {
    if (!isPlainDataFileName(utf8Name) || mode == nullptr) return nullptr;
    std::wstring wideName;
    if (!toWide(utf8Name, wideName)) return nullptr;
    std::wstring wideMode;
    for (const char* c = mode; *c != '\0'; ++c) wideMode.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*c)));

    const std::wstring base = baseFolder();
    makeFolder(base + L"\\Quendal");
    makeFolder(base + L"\\Quendal\\Tolvane");
    return _wfopen((base + L"\\Quendal\\Tolvane\\" + wideName).c_str(), wideMode.c_str());
}

}  // namespace tolvane
