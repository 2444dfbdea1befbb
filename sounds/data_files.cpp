#include "sounds/data_files.hpp"

#include <cstdio>

#include "platform/data_folder.hpp"

namespace tolvane {

std::vector<uint8_t> readDataFile(const std::string& utf8Name) {
    std::vector<uint8_t> content;
    std::FILE* file = openDataFile(utf8Name, "rb");
    if (file == nullptr) return content;
    uint8_t piece[4096];
    for (;;) {
        const std::size_t got = std::fread(piece, 1, sizeof piece, file);
        if (got == 0) break;
        content.insert(content.end(), piece, piece + got);
    }
    std::fclose(file);
    return content;
}

bool writeDataFile(const std::string& utf8Name, const void* data, std::size_t size) {
    std::FILE* file = openDataFile(utf8Name, "wb");
    if (file == nullptr) return false;
    const std::size_t written = size == 0 ? 0 : std::fwrite(data, 1, size, file);
    const bool closed = std::fclose(file) == 0;
    return written == size && closed;
}

}  // namespace tolvane
