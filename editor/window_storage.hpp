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

// What a store did.
enum class StoreOutcome {
    Ignored,  // a malformed argument: nothing changed
    Stored,   // the entry is in the file
    Failed,   // the file could not be read or written (a full or read-only data folder): as it was
};

// Applies "store KEY|VALUE" (the text after "store "): an empty value removes the key; no bar,
// an empty key, a key with TAB or LF, or a value with LF changes nothing. Under a lock that every
// process of the user takes for the file, the file is read, only this entry changed, and the
// whole file written anew (whole or not at all). `key` gets the entry's key. Editor thread.
StoreOutcome storeWindowEntry(std::string_view argument, std::string& key);

}  // namespace tolvane
