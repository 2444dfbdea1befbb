/*
 * Reads environment variables, trims trailing slashes and creates chains of folders through POSIX
 * calls, keeping no state between calls.
 */
#include "platform/folder_paths.hpp"

#include <cerrno>
#include <cstdlib>

#include <sys/stat.h>
#include <sys/types.h>

namespace tolvane {

std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

bool makeFolderPath(const std::string& path) {
    if (path.empty() || path[0] != '/') return false;
    std::size_t next = 1;
    while (next <= path.size()) {
        std::size_t end = path.find('/', next);
        if (end == std::string::npos) end = path.size();
        // For "/a/b" end is 2, then 4, so the parent exists first; a doubled slash gives end ==
        // next and is skipped.
        if (end > next && ::mkdir(path.substr(0, end).c_str(), 0700) != 0 && errno != EEXIST) return false;
        next = end + 1;
    }
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace tolvane
