#include "editor/window_storage.hpp"

#include <vector>

#include "platform/data_folder.hpp"
#include "platform/file_lock.hpp"
#include "platform/regular_file.hpp"
#include "sounds/data_files.hpp"

namespace tolvane {
namespace {

constexpr const char* STORAGE_FILE = "window-storage.txt";
constexpr const char* LOCK_FILE = "window-storage.lock";

}  // namespace

WindowStorage parseWindowStorage(std::string_view text) {
    WindowStorage entries;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        const std::size_t tab = line.find('\t');
        if (tab != std::string_view::npos) entries[std::string(line.substr(0, tab))] = std::string(line.substr(tab + 1));
        start = end + 1;
    }
    return entries;
}

std::string formatWindowStorage(const WindowStorage& entries) {
    std::string text;
    for (const auto& [key, value] : entries) {
        text += key;
        text += '\t';
        text += value;
        text += '\n';
    }
    return text;
}

WindowStorage readWindowStorage() {
    const std::vector<uint8_t> bytes = readDataFile(STORAGE_FILE);
    return parseWindowStorage(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

StoreOutcome storeWindowEntry(std::string_view argument, std::string& key) {
    const std::size_t bar = argument.find('|');
    if (bar == std::string_view::npos || bar == 0) return StoreOutcome::Ignored;
    key.assign(argument.substr(0, bar));
    if (key.find_first_of("\t\n") != std::string::npos) return StoreOutcome::Ignored;
    const std::string_view value = argument.substr(bar + 1);
    if (value.find('\n') != std::string_view::npos) return StoreOutcome::Ignored;  // would split into lines of its own

    // another editor, in this process or another, may store meanwhile: its entries are on disk
    const std::string path = dataFilePath(STORAGE_FILE);
    if (path.empty()) return StoreOutcome::Failed;
    const FileLock lock(dataFilePath(LOCK_FILE));  // without it (a read-only folder) the write fails anyway
    std::vector<uint8_t> bytes;
    if (!readRegularFile(path, bytes) && pathExists(path)) return StoreOutcome::Failed;  // nothing is lost
    WindowStorage entries = parseWindowStorage(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (value.empty()) entries.erase(key);
    else entries[key] = std::string(value);
    return writeDataFile(STORAGE_FILE, formatWindowStorage(entries)) ? StoreOutcome::Stored : StoreOutcome::Failed;
}

}  // namespace tolvane
