// File locks on Windows: LockFileEx over the lock file's whole range, which Windows lets go when
// the handle closes or the process ends.
#include "platform/windows_api.hpp"

#include <string>

#include "platform/file_lock.hpp"
#include "platform/utf16_windows.hpp"

namespace tolvane {

FileLock::FileLock(const std::string& utf8Path) {
    std::wstring path;
    if (!toWindowsPath(utf8Path, path)) return;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    handle_ = reinterpret_cast<intptr_t>(file);
    OVERLAPPED whole{};
    locked_ = LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole) != 0;
}

FileLock::~FileLock() {
    if (handle_ == -1) return;
    const HANDLE file = reinterpret_cast<HANDLE>(handle_);
    if (locked_) {
        OVERLAPPED whole{};
        UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &whole);
    }
    CloseHandle(file);
}

}  // namespace tolvane
