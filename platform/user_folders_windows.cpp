// The user's folders on Windows: Documents from the shell, the temporary folder, and the
// handoff folder next to the data folder.
#include "platform/windows_api.hpp"
#include <knownfolders.h>
#include <shlobj.h>

#include <string>

#include "platform/data_folder.hpp"
#include "platform/user_folders.hpp"
#include "platform/utf16_windows.hpp"

namespace tolvane {

std::string clipsFolderPath() {
    // KF_FLAG_CREATE: the shell makes Documents when it is missing
    PWSTR documents = nullptr;
    const HRESULT result = SHGetKnownFolderPath(FOLDERID_Documents, KF_FLAG_CREATE, nullptr, &documents);
    std::string path = SUCCEEDED(result) ? toUtf8(documents) : std::string();
    CoTaskMemFree(documents);
    if (path.empty()) return std::string();
    path = withoutTrailingSlashes(path);
    if (path.back() != '\\') path += '\\';
    return path + "Tolvane Clips";
}

std::string dragFolderPath() {
    wchar_t temporary[MAX_PATH + 2] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 1, temporary);  // ends in a backslash
    if (length == 0 || length > MAX_PATH + 1) return std::string();
    std::string path = toUtf8(temporary);
    if (path.empty()) return std::string();
    if (path.back() != '\\') path += '\\';
    return path + "Tolvane Drag";
}

std::string handoffFolderPath() {
    const std::string data = dataFolderPath();  // ...\Quendal\Tolvane
    const std::size_t separator = data.find_last_of("\\/");
    if (data.empty() || separator == std::string::npos) return std::string();
    return data.substr(0, separator) + "\\Handoff";
}

}  // namespace tolvane
