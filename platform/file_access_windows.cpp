// Files by UTF-8 path on Windows: converted to UTF-16 for _wfopen, FindFirstFileW and DeleteFileW.
#include "platform/windows_api.hpp"

#include "platform/file_access.hpp"
#include "platform/utf16_windows.hpp"

namespace tolvane {

std::FILE* openFile(const std::string& utf8Path, const char* mode) {
    std::wstring path, wideMode;
    // The tests run left to right, so a null mode is caught before toUtf16 is handed it.
    if (utf8Path.empty() || mode == nullptr || !toWindowsPath(utf8Path, path) || !toUtf16(mode, wideMode))
        return nullptr;
    return _wfopen(path.c_str(), wideMode.c_str());
}

std::vector<std::string> plainFileNames(const std::string& utf8Folder) {
    std::vector<std::string> names;
    std::wstring pattern;
    if (utf8Folder.empty() || !toWindowsPath(utf8Folder, pattern)) return names;
    // The search needs a wildcard to list a folder's contents: a path ending in "takes" becomes
    // "takes\*", while one already ending in a backslash gets no second one.
    if (pattern.back() != L'\\') pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        // The "." and ".." entries carry the directory attribute, so they are dropped here too.
        if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0)
            names.push_back(toUtf8(found.cFileName));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

bool deleteFile(const std::string& utf8Path) {
    std::wstring path;
    // An empty or unconvertible path gives false before the disk is touched.
    return !utf8Path.empty() && toWindowsPath(utf8Path, path) && DeleteFileW(path.c_str()) != 0;
}

}  // namespace tolvane
