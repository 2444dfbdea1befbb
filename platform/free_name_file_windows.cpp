// Free-name file creation with CreateFileW and CREATE_NEW, so that an existing file is never
// replaced; names are UTF-8 and converted to UTF-16.
#include "platform/windows_api.hpp"

#include <string>

#include "platform/free_name_file.hpp"
#include "platform/utf16_windows.hpp"

namespace tolvane {
namespace {

// A name Windows accepts as one file name. Checked here because the system would take some
// of the others as a path or, on NTFS, as a stream of another file ("a:b.wav").
bool isWindowsFileName(const std::string& name) {
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || std::string("\"*/:<>?\\|").find(c) != std::string::npos)
            return false;
    return !name.empty() && name != "." && name != "..";
}

}  // namespace

std::string createFreeNameFile(const std::string& folder, const std::string& name, const uint8_t* data,
                               std::size_t size) {
    if (folder.empty() || !isWindowsFileName(name) || size > 0xffffffffu) return std::string();
    const std::string base = (folder.back() == '\\' || folder.back() == '/') ? folder : folder + "\\";
    for (unsigned attempt = 1; attempt <= 1000; ++attempt) {
        const std::string path = base + freeNameCandidate(name, attempt);
        std::wstring widePath;
        if (!toWindowsPath(path, widePath)) return std::string();
        const HANDLE file = CreateFileW(widePath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            // taken, not ours to write or held by another program: the next name
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS || error == ERROR_ACCESS_DENIED ||
                error == ERROR_SHARING_VIOLATION)
                continue;
            return std::string();
        }
        DWORD written = 0;
        const BOOL wrote = size == 0 || WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr);
        const BOOL closed = CloseHandle(file);
        if (!wrote || (size != 0 && written != size) || !closed) {
            DeleteFileW(widePath.c_str());
            return std::string();
        }
        std::string fullPath = path;
        for (char& c : fullPath)
            if (c == '/') c = '\\';
        return fullPath;
    }
    return std::string();
}

}  // namespace tolvane
