// Regular-file reads and writes on Windows: the handle must be a disk file (not a folder, pipe
// or device), checked on the open handle.
#include "platform/windows_api.hpp"

#include <algorithm>
#include <atomic>
#include <new>
#include <string>

#include "platform/regular_file.hpp"
#include "platform/utf16_windows.hpp"

namespace tolvane {
namespace {

constexpr std::size_t BLOCK = std::size_t{1} << 20;

bool refuse(std::string* problem, const char* reason) {
    if (problem) *problem = reason;
    return false;
}

class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return handle_; }
    // Gives the handle up without closing it.
    HANDLE release() {
        const HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return handle;
    }
    bool close() {
        const HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return handle == INVALID_HANDLE_VALUE || CloseHandle(handle) != 0;
    }

private:
    HANDLE handle_;
};

bool isPlainFile(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    return GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) != 0 &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}


// Opens a disk file for reading; the handle (or INVALID_HANDLE_VALUE with the reason) and its size.
HANDLE openRegular(const std::string& utf8Path, LARGE_INTEGER& size, std::string* problem) {
    std::wstring path;
    if (!toWindowsPath(utf8Path, path)) return refuse(problem, "not a usable file name"), INVALID_HANDLE_VALUE;
    Handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) return refuse(problem, "cannot open the file"), INVALID_HANDLE_VALUE;
    if (!isPlainFile(file.get())) return refuse(problem, "it is not a regular file"), INVALID_HANDLE_VALUE;
    if (!GetFileSizeEx(file.get(), &size)) return refuse(problem, "cannot read the file"), INVALID_HANDLE_VALUE;
    return file.release();
}

unsigned nextPartNumber() {
    static std::atomic<unsigned> number{0};
    return number.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

RegularFileReader::~RegularFileReader() {
    if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

bool RegularFileReader::open(const std::string& utf8Path, std::string* problem) {
    if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
    LARGE_INTEGER size{};
    handle_ = reinterpret_cast<intptr_t>(openRegular(utf8Path, size, problem));
    size_ = handle_ != -1 && size.QuadPart > 0 ? static_cast<uint64_t>(size.QuadPart) : 0;
    return handle_ != -1;
}

long long RegularFileReader::read(void* into, std::size_t size, std::string* problem) {
    if (handle_ == -1) return refuse(problem, "the file is not open"), -1;
    auto* bytes = static_cast<uint8_t*>(into);
    std::size_t filled = 0;
    while (filled < size) {
        const DWORD room = static_cast<DWORD>(std::min<std::size_t>(size - filled, std::size_t{1} << 30));
        DWORD got = 0;
        if (!ReadFile(reinterpret_cast<HANDLE>(handle_), bytes + filled, room, &got, nullptr))
            return refuse(problem, "cannot read the file"), -1;
        if (got == 0) break;
        filled += got;
    }
    return static_cast<long long>(filled);
}

bool pathExists(const std::string& utf8Path) {
    std::wstring path;
    return toWindowsPath(utf8Path, path) && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool readRegularFile(const std::string& utf8Path, std::vector<uint8_t>& bytes, std::string* problem) {
    bytes.clear();
    LARGE_INTEGER size{};
    Handle file(openRegular(utf8Path, size, problem));
    if (file.get() == INVALID_HANDLE_VALUE) return false;
    try {
        bytes.resize(size.QuadPart > 0 ? static_cast<std::size_t>(size.QuadPart) : 0);
        std::size_t filled = 0;
        for (;;) {
            if (filled == bytes.size()) bytes.resize(filled + BLOCK);
            const DWORD room = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - filled, std::size_t{1} << 30));
            DWORD got = 0;
            if (!ReadFile(file.get(), bytes.data() + filled, room, &got, nullptr)) {
                bytes.clear();
                return refuse(problem, "cannot read the file");
            }
            if (got == 0) break;
            filled += got;
        }
        bytes.resize(filled);
    } catch (const std::bad_alloc&) {
        std::vector<uint8_t>().swap(bytes);
        return refuse(problem, "the file is too large to hold");
    }
    return true;
}

bool writeRegularFile(const std::string& utf8Path, const void* data, std::size_t size) {
    std::wstring path;
    if (!toWindowsPath(utf8Path, path)) return false;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;
    if (exists) {
        // a device or a pipe is no file to replace
        Handle old(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (old.get() == INVALID_HANDLE_VALUE || !isPlainFile(old.get())) return false;
    }

    // a new file beside the old one, which takes its place only once every byte is on the disk
    const std::wstring temporary = path + L".part-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                   std::to_wstring(nextPartNumber());
    Handle file(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) return false;
    bool written = true;
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (std::size_t done = 0; written && done < size;) {
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(size - done, std::size_t{1} << 30));
        DWORD wrote = 0;
        if (!WriteFile(file.get(), bytes + done, piece, &wrote, nullptr) || wrote == 0) written = false;
        done += wrote;
    }
    written = written && FlushFileBuffers(file.get()) != 0;
    written = file.close() && written;
    // one rename onto the old name (ReplaceFileW would keep the old file's security too, but it
    // leaves files of its own behind when it fails, and the data folder's files have nothing to keep)
    const bool replaced =
        written && MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    if (!replaced) {
        DeleteFileW(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace tolvane
