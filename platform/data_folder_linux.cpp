// The data folder on Linux and other POSIX systems: $XDG_DATA_HOME/Quendal/Tolvane, with
// $HOME/.local/share when XDG_DATA_HOME is unset, empty or not an absolute path.
#include <string>

#include "platform/data_folder.hpp"
#include "platform/folder_paths.hpp"

namespace tolvane {

std::string dataFolderPath() {
    std::string base = environmentValue("XDG_DATA_HOME");
    if (base.empty() || base[0] != '/') {
        const std::string home = environmentValue("HOME");
        if (home.empty() || home[0] != '/') return std::string();
        base = home + "/.local/share";
    }
    base = withoutTrailingSlashes(base);
    if (base == "/") base.clear();
    return base + "/Quendal/Tolvane";
}

std::string dataFilePath(const std::string& utf8Name) {
    if (!isPlainDataFileName(utf8Name)) return std::string();
    const std::string folder = dataFolderPath();
    if (folder.empty() || !makeFolderPath(folder)) return std::string();
    return folder + "/" + utf8Name;
}

std::FILE* openDataFile(const std::string& utf8Name, const char* mode) {
    const std::string path = dataFilePath(utf8Name);
    if (path.empty() || mode == nullptr) return nullptr;
    return std::fopen(path.c_str(), mode);
}

}  // namespace tolvane
