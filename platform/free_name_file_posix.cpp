// Free-name file creation with O_CREAT | O_EXCL | O_NOFOLLOW, so that an existing file is never
// replaced and no link is followed.
#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/free_name_file.hpp"

namespace tolvane {

std::string createFreeNameFile(const std::string& folder, const std::string& name, const uint8_t* data,
                               std::size_t size) {
    if (folder.empty() || name.empty()) return std::string();
    for (unsigned attempt = 1; attempt <= 1000; ++attempt) {
        const std::string path = folder + "/" + freeNameCandidate(name, attempt);
        const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (file < 0) {
            // taken or not ours to write: the next name; anything else ends the attempt
            if (errno == EEXIST || errno == EACCES || errno == ETXTBSY || errno == EISDIR) continue;
            return std::string();
        }
        std::size_t written = 0;
        while (written < size) {
            const ssize_t n = ::write(file, data + written, size - written);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            written += static_cast<std::size_t>(n);
        }
        const bool closed = ::close(file) == 0;
        if (written != size || !closed) {
            ::unlink(path.c_str());
            return std::string();
        }
        return path;
    }
    return std::string();
}

}  // namespace tolvane
