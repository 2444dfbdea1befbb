// Regular-file reads and writes on POSIX systems: opened with O_NONBLOCK (a FIFO never waits for
// its other end) and checked with fstat on the descriptor, so a name swapped after a check
// cannot lead elsewhere.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/regular_file.hpp"

namespace tolvane {
namespace {

constexpr std::size_t BLOCK = std::size_t{1} << 20;

bool refuse(std::string* problem, const std::string& reason) {
    if (problem) *problem = reason;
    return false;
}

std::string kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "it is a folder, not a file";
    if (S_ISFIFO(mode)) return "it is a pipe, not a file";
    return "it is not a regular file";
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // Gives the descriptor up without closing it.
    void release() { fd_ = -1; }
    // Closes now; true when the close reported no error.
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_;
};

// Opens a regular file for reading; the descriptor (or -1 with the reason) and its size.
int openRegular(const std::string& utf8Path, struct stat& info, std::string* problem) {
    if (utf8Path.empty()) return refuse(problem, "no file name"), -1;
    Descriptor file(::open(utf8Path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0) return refuse(problem, std::string("cannot open the file (") + std::strerror(errno) + ")"), -1;
    if (::fstat(file.get(), &info) != 0)
        return refuse(problem, std::string("cannot read the file (") + std::strerror(errno) + ")"), -1;
    if (!S_ISREG(info.st_mode)) return refuse(problem, kindOf(info.st_mode)), -1;
    const int fd = file.get();
    file.release();
    return fd;
}

// The file a path names once its links are followed (a link may name a file not there yet);
// the path itself when it is no link, empty for a chain of links too long to follow.
std::string linkTarget(const std::string& utf8Path) {
    std::string path = utf8Path;
    for (int depth = 0; depth < 16; ++depth) {
        struct stat info {};
        if (path.empty() || ::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        char target[4096];
        const ssize_t length = ::readlink(path.c_str(), target, sizeof target);
        if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) return std::string();
        const std::string named(target, static_cast<std::size_t>(length));
        const std::size_t slash = path.rfind('/');
        path = named[0] == '/' || slash == std::string::npos ? named : path.substr(0, slash + 1) + named;
    }
    return std::string();
}

unsigned nextPartNumber() {
    static std::atomic<unsigned> number{0};
    return number.fetch_add(1, std::memory_order_relaxed);
}

// Flushes the folder's entry of a file that was just renamed into it (best effort: some systems
// refuse to sync a folder, and the file's bytes are on the disk already).
void syncFolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    Descriptor handle(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (handle.get() >= 0) ::fsync(handle.get());
}

}  // namespace

RegularFileReader::~RegularFileReader() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

bool RegularFileReader::open(const std::string& utf8Path, std::string* problem) {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    struct stat info {};
    handle_ = openRegular(utf8Path, info, problem);
    size_ = handle_ >= 0 && info.st_size > 0 ? static_cast<uint64_t>(info.st_size) : 0;
    return handle_ >= 0;
}

long long RegularFileReader::read(void* into, std::size_t size, std::string* problem) {
    if (handle_ < 0) return refuse(problem, "the file is not open"), -1;
    auto* bytes = static_cast<uint8_t*>(into);
    std::size_t filled = 0;
    while (filled < size) {
        const ssize_t got = ::read(static_cast<int>(handle_), bytes + filled, std::min(size - filled, std::size_t{1} << 30));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return refuse(problem, std::string("cannot read the file (") + std::strerror(errno) + ")"), -1;
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    return static_cast<long long>(filled);
}

bool pathExists(const std::string& utf8Path) {
    struct stat info {};
    return !utf8Path.empty() && ::lstat(utf8Path.c_str(), &info) == 0;
}

bool readRegularFile(const std::string& utf8Path, std::vector<uint8_t>& bytes, std::string* problem) {
    bytes.clear();
    struct stat info {};
    Descriptor file(openRegular(utf8Path, info, problem));
    if (file.get() < 0) return false;

    try {
        // Read straight into a buffer of the file's size; a small probe then finds the end, so
        // that a file of the size it reported is never copied to a larger buffer.
        bytes.resize(info.st_size > 0 ? static_cast<std::size_t>(info.st_size) : 0);
        std::size_t filled = 0;
        for (;;) {
            uint8_t probe[4096];
            const bool full = filled == bytes.size();
            uint8_t* into = full ? probe : bytes.data() + filled;
            const std::size_t room = full ? sizeof probe : std::min(bytes.size() - filled, std::size_t{1} << 30);
            const ssize_t got = ::read(file.get(), into, room);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                const std::string reason = std::string("cannot read the file (") + std::strerror(errno) + ")";
                bytes.clear();
                return refuse(problem, reason);
            }
            if (got == 0) break;
            if (full) {
                // the file grew, or its size was not known: keep what came and grow as needed
                bytes.insert(bytes.end(), probe, probe + got);
                bytes.reserve(std::max(bytes.size() + BLOCK, bytes.capacity()));
                bytes.resize(bytes.capacity());
            }
            filled += static_cast<std::size_t>(got);
        }
        bytes.resize(filled);
    } catch (const std::bad_alloc&) {
        std::vector<uint8_t>().swap(bytes);
        return refuse(problem, "the file is too large to hold");
    }
    return true;
}


bool writeRegularFile(const std::string& utf8Path, const void* data, std::size_t size) {
    const std::string path = linkTarget(utf8Path);
    if (path.empty()) return false;
    struct stat existing {};
    const bool exists = ::stat(path.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) return false;

    // a new file beside the old one, which takes its name only once every byte is on the disk
    const std::string temporary = path + ".part-" + std::to_string(::getpid()) + "-" + std::to_string(nextPartNumber());
    Descriptor file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0644));
    if (file.get() < 0) return false;
    bool written = !exists || ::fchmod(file.get(), existing.st_mode & 07777) == 0;
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (std::size_t done = 0; written && done < size;) {
        const ssize_t n = ::write(file.get(), bytes + done, std::min(size - done, std::size_t{1} << 30));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) written = false;
        else done += static_cast<std::size_t>(n);
    }
    written = written && ::fsync(file.get()) == 0;
    written = file.close() && written;
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    syncFolderOf(path);
    return true;
}

}  // namespace tolvane
