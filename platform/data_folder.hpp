#pragma once
// The per-user data folder that holds preset sample files and the editor's window storage:
// %APPDATA%\Quendal\Tolvane on Windows, $XDG_DATA_HOME/Quendal/Tolvane elsewhere.
#include <cstdio>
#include <string>

namespace tolvane {

// The data folder's path in UTF-8, without a trailing separator; empty when no base folder
// is known. Does not create anything. Any non-audio thread.
std::string dataFolderPath();

// Opens a file of the data folder, creating the folder first when missing (an existing folder
// is no error). The name is UTF-8 and a plain file name: an empty name, ".", ".." or a name
// with a path separator or a colon gives nullptr. The mode is an fopen mode such as "rb" or "wb".
// nullptr when the file cannot be opened. Any non-audio thread.
std::FILE* openDataFile(const std::string& utf8Name, const char* mode);

// The full path (UTF-8) of a file of the data folder, creating the folder first when missing;
// empty for a name openDataFile would refuse or when the folder cannot be made. Any non-audio thread.
std::string dataFilePath(const std::string& utf8Name);

// True for a name openDataFile accepts as a plain file name. Any thread.
bool isPlainDataFileName(const std::string& utf8Name);

}  // namespace tolvane
