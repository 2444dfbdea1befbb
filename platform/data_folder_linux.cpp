// The data folder on Linux and other POSIX systems: $XDG_DATA_HOME/Quendal/Tolvane, with
// $HOME/.local/share when XDG_DATA_HOME is unset, empty or not an absolute path.
#include <cerrno>
#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <sys/types.h>

#include "platform/data_folder.hpp"

namespace tolvane {
namespace {

std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// Creates every missing folder along an absolute path; true when the path is a folder at the end.
bool makeFolders(const std::string& path) {
    if (path.empty() || path[0] != '/') return false;
    std::size_t next = 1;
    while (next <= path.size()) {
        std::size_t end = path.find('/', next);
        if (end == std::string::npos) end = path.size();
        const std::string prefix = path.substr(0, end);
        if (end > next && ::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
        next = end + 1;
    }
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

bool isPlainDataFileName(const std::string& utf8Name) {
    if (utf8Name.empty() || utf8Name == "." || utf8Name == "..") return false;
    return utf8Name.find_first_of(std::string("/\\:\0", 4)) == std::string::npos;
}

std::string dataFolderPath() {
    std::string base = environmentValue("XDG_DATA_HOME");
    if (base.empty() || base[0] != '/') {
        const std::string home = environmentValue("HOME");
        if (home.empty() || home[0] != '/') return std::string();
        base = home + "/.local/share";
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    if (base == "/") base.clear();
    return base + "/Quendal/Tolvane";
}

std::FILE* openDataFile(const std::string& utf8Name, const char* mode) {
    if (!isPlainDataFileName(utf8Name) || mode == nullptr) return nullptr;
    const std::string folder = dataFolderPath();
    if (folder.empty() || !makeFolders(folder)) return nullptr;
    return std::fopen((folder + "/" + utf8Name).c_str(), mode);
}

}  // namespace tolvane
