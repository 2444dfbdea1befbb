/*
 * Opens, lists and deletes files through POSIX calls that take the UTF-8 path unchanged, refusing
 * an empty path first.
 */
#include "platform/file_access.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvane {

std::FILE* openFile(const std::string& utf8Path, const char* mode) {
    if (utf8Path.empty() || mode == nullptr) return nullptr;
    return std::fopen(utf8Path.c_str(), mode);
}

std::vector<std::string> plainFileNames(const std::string& utf8Folder) {
    std::vector<std::string> names;
    DIR* folder = utf8Folder.empty() ? nullptr : ::opendir(utf8Folder.c_str());
    if (folder == nullptr) return names;
    // The S_ISREG test below drops "." and "..", other folders, pipes and dangling links.
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        struct stat info {};
        // follows links, as a file opened by name would
        if (::stat((utf8Folder + "/" + name).c_str(), &info) == 0 && S_ISREG(info.st_mode)) names.push_back(name);
    }
    ::closedir(folder);
    return names;
}

// unlink removes a symbolic link itself, so the file it points to stays.
bool deleteFile(const std::string& utf8Path) { return !utf8Path.empty() && ::unlink(utf8Path.c_str()) == 0; }

}  // namespace tolvane
