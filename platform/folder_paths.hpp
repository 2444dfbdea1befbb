#pragma once
// Small helpers for folder paths that the data folder and the user folders share.
#include <string>

namespace tolvane {

// The value of an environment variable, or the empty text when it is unset. Any non-audio thread.
std::string environmentValue(const char* name);

// The path without trailing separators (a lone root separator stays). Any thread.
std::string withoutTrailingSlashes(std::string path);

// Creates every missing folder along an absolute path; true when it is a folder at the end.
// Any non-audio thread.
bool makeFolderPath(const std::string& path);

}  // namespace tolvane
