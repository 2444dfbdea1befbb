#pragma once
// The page's persistent key/value store: "window-storage.txt" in the data folder, one line
// per entry (key, TAB, value, LF) in ascending byte order of the key. Read anew at every use.
#include <map>
#include <string>
#include <string_view>

namespace tolvane {

using WindowStorage = std::map<std::string, std::string>;

// Reads the file's text: lines without TAB are skipped, a later key wins. Any thread.
WindowStorage parseWindowStorage(std::string_view text);

// The file's text for the entries, in key order. Any thread.
std::string formatWindowStorage(const WindowStorage& entries);

// The stored entries; empty when the file is missing or unreadable. Editor thread.
WindowStorage readWindowStorage();

// Applies "store KEY|VALUE" (the text after "store "): an empty value removes the key; no bar,
// an empty key, a key with TAB or LF, or a value with LF changes nothing. Rewrites the whole file. Editor thread.
void storeWindowEntry(std::string_view argument);

}  // namespace tolvane
