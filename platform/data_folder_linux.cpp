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

std::FILE* openDataFile(const std::string& utf8Name, const char* mode) {
    if (!isPlainDataFileName(utf8Name) || mode == nullptr) return nullptr;
    const std::string folder = dataFolderPath();
    if (folder.empty() || !makeFolderPath(folder)) return nullptr;
    return std::fopen((folder + "/" + utf8Name).c_str(), mode);
}

}  // namespace tolvane
