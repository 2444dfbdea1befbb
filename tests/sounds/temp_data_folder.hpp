#pragma once
// Test helper: points the data folder (XDG_DATA_HOME; APPDATA on Windows) at a fresh temporary
// folder for the life of the object and removes it afterwards.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/test_environment.hpp"

namespace tolvane {

class TempDataFolder {
public:
    TempDataFolder() {
        root_ = testing::makeTemporaryFolder("tolvane-data-");
        const char* previous = std::getenv(testing::dataHomeVariable());
        hadPrevious_ = previous != nullptr;
        if (hadPrevious_) previous_ = previous;
        testing::setEnvironment(testing::dataHomeVariable(), root_);
    }
    ~TempDataFolder() {
        if (hadPrevious_) {
            testing::setEnvironment(testing::dataHomeVariable(), previous_);
        } else {
            testing::clearEnvironment(testing::dataHomeVariable());
        }
        std::error_code ignored;
        if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
    }
    TempDataFolder(const TempDataFolder&) = delete;
    TempDataFolder& operator=(const TempDataFolder&) = delete;

    // The folder that stands in for the data home.
    const std::string& root() const { return root_; }
    // Where the data files land.
    std::filesystem::path dataFolder() const { return std::filesystem::path(root_) / "Quendal" / "Tolvane"; }

private:
    std::string root_;
    std::string previous_;
    bool hadPrevious_ = false;
};

}  // namespace tolvane
