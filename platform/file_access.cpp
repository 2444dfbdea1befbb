// What file access builds on openFile alone, the same on every system.
#include "platform/file_access.hpp"

#include <cstdint>

#include "platform/regular_file.hpp"

namespace tolvane {

bool readWholeFile(const std::string& utf8Path, std::string& bytes) {
    // regular files only, never waiting on a pipe
    std::vector<uint8_t> content;
    const bool read = readRegularFile(utf8Path, content);
    bytes.assign(content.begin(), content.end());
    return read;
}

}  // namespace tolvane
