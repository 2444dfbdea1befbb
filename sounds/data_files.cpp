/*
 * Resolves a name to a path in the data folder and reads or writes the whole file there; an empty
 * path gives empty content or false, without file access.
 */
#include "sounds/data_files.hpp"

#include "platform/data_folder.hpp"
#include "platform/regular_file.hpp"

namespace tolvane {

std::vector<uint8_t> readDataFile(const std::string& utf8Name) {
    std::vector<uint8_t> content;
    const std::string path = dataFilePath(utf8Name);
    if (!path.empty()) readRegularFile(path, content);
    return content;
}

bool writeDataFile(const std::string& utf8Name, const void* data, std::size_t size) {
    const std::string path = dataFilePath(utf8Name);
    return !path.empty() && writeRegularFile(path, data, size);
}

}  // namespace tolvane
