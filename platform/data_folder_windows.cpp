// The data folder on Windows: %APPDATA%\Quendal\Tolvane, on drive "C:" when APPDATA is not set.
// Paths are UTF-16; names given as UTF-8 are converted.
#include "platform/windows_api.hpp"

#include <cstdio>
#include <string>

#include "platform/data_folder.hpp"
#include "platform/folder_paths.hpp"
#include "platform/utf16_windows.hpp"

namespace tolvane {
namespace {

// %APPDATA% without trailing separators, or "C:" when it is unset or empty.
std::string baseFolder() {
    std::string base = environmentValue("APPDATA");
    while (base.size() > 2 && (base.back() == '\\' || base.back() == '/')) base.pop_back();
    return base.empty() ? std::string("C:") : base;
}

}  // namespace

std::string dataFolderPath() { return baseFolder() + "\\Quendal\\Tolvane"; }

std::string dataFilePath(const std::string& utf8Name) {
    if (!isPlainDataFileName(utf8Name)) return std::string();
    const std::string folder = dataFolderPath();
    if (!makeFolderPath(folder)) return std::string();
    return folder + "\\" + utf8Name;
}

std::FILE* openDataFile(const std::string& utf8Name, const char* mode) {
    if (!isPlainDataFileName(utf8Name) || mode == nullptr) return nullptr;
    std::wstring base, name, wideMode;
    if (!toWindowsPath(baseFolder(), base) || !toUtf16(utf8Name, name) || !toUtf16(mode, wideMode)) return nullptr;
    // Quendal, then Tolvane inside it; an existing folder is no error and any other failure
    // shows when the file is opened
    CreateDirectoryW((base + L"\\Quendal").c_str(), nullptr);
    CreateDirectoryW((base + L"\\Quendal\\Tolvane").c_str(), nullptr);
    return _wfopen((base + L"\\Quendal\\Tolvane\\" + name).c_str(), wideMode.c_str());
}

}  // namespace tolvane
