// Folder paths on Windows: UTF-8 outside, UTF-16 at every system call; "\" and "/" both separate.
#include "platform/windows_api.hpp"

#include <algorithm>

#include "platform/folder_paths.hpp"
#include "platform/utf16_windows.hpp"

namespace tolvane {
namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool isFolder(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Length of the part of an absolute path that is never created: "C:\" or "\\server\share\";
// 0 when the path is not absolute.
std::size_t rootLength(const std::string& path) {
    if (path.size() >= 3 && path[1] == ':' && isSeparator(path[2])) return 3;
    if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) {
        std::size_t end = path.find_first_of("\\/", 2);  // after the server
        if (end == std::string::npos) return 0;
        end = path.find_first_of("\\/", end + 1);  // after the share
        return end == std::string::npos ? path.size() : end + 1;
    }
    return 0;
}

}  // namespace

std::string environmentValue(const char* name) {
    std::wstring wideName;
    if (name == nullptr || !toUtf16(name, wideName) || wideName.empty()) return std::string();
    const DWORD needed = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (needed <= 1) return std::string();
    std::wstring value(needed, L'\0');
    const DWORD written = GetEnvironmentVariableW(wideName.c_str(), &value[0], needed);
    if (written == 0 || written >= needed) return std::string();
    value.resize(written);
    return toUtf8(value);
}

std::string withoutTrailingSlashes(std::string path) {
    const std::size_t keep = std::max<std::size_t>(1, rootLength(path));
    while (path.size() > keep && isSeparator(path.back())) path.pop_back();
    return path;
}

bool makeFolderPath(const std::string& path) {
    const std::size_t root = rootLength(path);
    std::wstring wide;
    if (root == 0 || !toWindowsPath(path, wide)) return false;
    std::size_t next = root;
    while (next <= path.size()) {
        std::size_t end = path.find_first_of("\\/", next);
        if (end == std::string::npos) end = path.size();
        if (end > next) {
            std::wstring part;
            toWindowsPath(path.substr(0, end), part);
            // a folder that is there already (or a parent we may not write) is no error
            if (!CreateDirectoryW(part.c_str(), nullptr) && !isFolder(part)) return false;
        }
        next = end + 1;
    }
    return isFolder(wide);
}

}  // namespace tolvane
