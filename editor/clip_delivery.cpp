/*
 * Checks the name first, so a refused one touches no folder, then writes the bytes under a free
 * name and either starts a drag or reports to the page.
 */
#include "editor/clip_delivery.hpp"

#include "platform/free_name_file.hpp"
#include "platform/user_folders.hpp"

namespace tolvane {

bool acceptableClipName(std::string_view name) {
    // The explicit length 10 keeps the closing NUL in the set of refused characters.
    return !name.empty() && name.find_first_of(std::string_view("\"*/:<>?\\|\0", 10)) == std::string_view::npos &&
           name != "." && name != "..";
}

void deliverRenderedFile(EditorPlatform& platform, const PageSend& send, const std::string& name,
                         const std::vector<uint8_t>& bytes, bool drag) {
    if (!acceptableClipName(name)) return;
    if (drag) {
        const std::string folder = platform.dragFolder();
        if (!makeFolderPath(folder)) return;
        const std::string path = createFreeNameFile(folder, name, bytes.data(), bytes.size());
        if (!path.empty()) platform.dragFile(path);
        return;
    }
    const std::string folder = platform.clipsFolder();
    std::string path;
    if (!folder.empty() && makeFolderPath(folder)) path = createFreeNameFile(folder, name, bytes.data(), bytes.size());
    // The path is still empty if the folder or the file could not be made; the text then starts
    // with "!" instead of being a path.
    send("windowSaved", path.empty() ? "!Could not save " + name : path);
}

}  // namespace tolvane
