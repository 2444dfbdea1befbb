// What file access builds on openFile alone, the same on every system.
#include "platform/file_access.hpp"

namespace tolvane {

bool readWholeFile(const std::string& utf8Path, std::string& bytes) {
    bytes.clear();
    std::FILE* file = openFile(utf8Path, "rb");
    if (file == nullptr) return false;
    char piece[4096];
    std::size_t got = 0;
    while ((got = std::fread(piece, 1, sizeof piece, file)) > 0) bytes.append(piece, got);
    const bool good = std::ferror(file) == 0;
    std::fclose(file);
    return good;
}

}  // namespace tolvane
