#pragma once
// Test helper: points the data folder (XDG_DATA_HOME) at a fresh temporary folder for the
// life of the object and removes it afterwards.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <stdlib.h>

namespace tolvane {

class TempDataFolder {
public:
    TempDataFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tolvane-data-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) root_ = pattern;
        const char* previous = std::getenv("XDG_DATA_HOME");
        hadPrevious_ = previous != nullptr;
        if (hadPrevious_) previous_ = previous;
        setenv("XDG_DATA_HOME", root_.c_str(), 1);
    }
    ~TempDataFolder() {
        if (hadPrevious_) {
            setenv("XDG_DATA_HOME", previous_.c_str(), 1);
        } else {
            unsetenv("XDG_DATA_HOME");
        }
        std::error_code ignored;
        if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
    }
    TempDataFolder(const TempDataFolder&) = delete;
    TempDataFolder& operator=(const TempDataFolder&) = delete;

    // The folder that stands in for XDG_DATA_HOME.
    const std::string& root() const { return root_; }
    // Where the data files land.
    std::filesystem::path dataFolder() const { return std::filesystem::path(root_) / "Quendal" / "Tolvane"; }

private:
    std::string root_;
    std::string previous_;
    bool hadPrevious_ = false;
};

}  // namespace tolvane
