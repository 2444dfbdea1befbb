#pragma once
// Whole-file reads and writes that touch regular files only. A folder, a pipe, a device, a
// dangling link or a file that cannot be read is refused without blocking: the type is checked
// on the opened file itself, and opening never waits for a pipe's other end.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tolvane {

// Replaces `bytes` with the whole content of the regular file at the UTF-8 path, read in large
// blocks. False (bytes emptied, a short reason in `problem` when given) for anything else.
// Any non-audio thread.
bool readRegularFile(const std::string& utf8Path, std::vector<uint8_t>& bytes, std::string* problem = nullptr);

// Whether anything at all (a file, a folder, a link, a pipe) is at the UTF-8 path. Any non-audio thread.
bool pathExists(const std::string& utf8Path);

// A regular file read from start to end in pieces, so that a large file is never held whole.
// Opening refuses what readRegularFile refuses, for the same reasons. One thread at a time.
class RegularFileReader {
public:
    RegularFileReader() = default;
    ~RegularFileReader();
    RegularFileReader(const RegularFileReader&) = delete;
    RegularFileReader& operator=(const RegularFileReader&) = delete;

    // Opens the regular file at the UTF-8 path; false with a short reason in `problem` (when
    // given) for anything else. Any non-audio thread.
    bool open(const std::string& utf8Path, std::string* problem = nullptr);
    // The file's size when it was opened. Any thread.
    uint64_t size() const { return size_; }
    // Reads the next bytes into `into`, as many as `size` unless the file ends first; the number
    // read, or -1 with a short reason in `problem` (when given) on an error. The opening thread.
    long long read(void* into, std::size_t size, std::string* problem = nullptr);

private:
    intptr_t handle_ = -1;  // the descriptor, or the Windows handle
    uint64_t size_ = 0;
};

// Creates the file or replaces an existing regular file with the bytes, whole or not at all: the
// bytes go to a new file in the same folder, flushed to the disk, which then takes the old one's
// name. True only when all of that succeeded; on any failure (a full disk, a folder that cannot be
// written) the old file is as it was and no new file is left behind. Anything that is not a
// regular file is left alone and gives false; a link leads to the file it names. Any non-audio thread.
bool writeRegularFile(const std::string& utf8Path, const void* data, std::size_t size);

}  // namespace tolvane
