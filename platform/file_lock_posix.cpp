// File locks on POSIX systems: flock on the lock file's descriptor, which the system lets go
// when the process ends, however it ends.
#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/file_lock.hpp"

namespace tolvane {

FileLock::FileLock(const std::string& utf8Path) {
    if (utf8Path.empty()) return;
    int fd = ::open(utf8Path.c_str(), O_RDWR | O_CREAT | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0) fd = ::open(utf8Path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);  // a lock file left read-only
    if (fd < 0) return;
    handle_ = fd;
    int result;
    do {
        result = ::flock(fd, LOCK_EX);
    } while (result != 0 && errno == EINTR);
    locked_ = result == 0;
}

FileLock::~FileLock() {
    if (handle_ < 0) return;
    if (locked_) ::flock(static_cast<int>(handle_), LOCK_UN);
    ::close(static_cast<int>(handle_));
}

}  // namespace tolvane
