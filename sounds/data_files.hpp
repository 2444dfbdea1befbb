#pragma once
// Whole-file read and write in the data folder (preset sample files, window storage).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

// The whole content of a data folder file; empty when it cannot be opened. Any non-audio thread.
std::vector<uint8_t> readDataFile(const std::string& utf8Name);

// Replaces a data folder file with the bytes; true only when every byte was written and the
// file closed without error. Any non-audio thread.
bool writeDataFile(const std::string& utf8Name, const void* data, std::size_t size);
inline bool writeDataFile(const std::string& utf8Name, std::string_view bytes) {
    return writeDataFile(utf8Name, bytes.data(), bytes.size());
}

}  // namespace tolvane
