#pragma once
// Files by UTF-8 path on every system (Windows takes UTF-16 names, so plain fopen would lose
// any name outside the local code page).
#include <cstdio>
#include <string>
#include <vector>

namespace tolvane {

// Opens a file; the mode is an fopen mode such as "rb" or "wb". nullptr on failure. Any
// non-audio thread.
std::FILE* openFile(const std::string& utf8Path, const char* mode);

// Reads a whole file into `bytes`; false when it cannot be opened or read. Any non-audio thread.
bool readWholeFile(const std::string& utf8Path, std::string& bytes);

// The names (UTF-8) of the plain files in a folder, in no particular order; none when the
// folder cannot be read. Any non-audio thread.
std::vector<std::string> plainFileNames(const std::string& utf8Folder);

// Deletes a file; false when it could not be deleted. Any non-audio thread.
bool deleteFile(const std::string& utf8Path);

}  // namespace tolvane
