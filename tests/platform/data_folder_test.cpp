#include "platform/data_folder.hpp"
#include "platform/regular_file.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <stdlib.h>

namespace tolvane {
namespace {

namespace fs = std::filesystem;

// Sets or unsets an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) previous_ = std::string(old);
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (previous_) {
            setenv(name_, previous_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::optional<std::string> previous_;
};

class DataFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tolvane-folder-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    fs::path root_;
};

struct PathCase {
    const char* what;
    std::optional<std::string> xdg;
    std::optional<std::string> home;
    std::string expected;
};

TEST_F(DataFolderTest, PathFollowsXdgDataHomeThenHome) {
    const std::string r = root_.string();
    const std::vector<PathCase> cases = {
        {"xdg set", r + "/xdg", r + "/home", r + "/xdg/Quendal/Tolvane"},
        {"xdg with trailing slash", r + "/xdg/", r + "/home", r + "/xdg/Quendal/Tolvane"},
        {"xdg empty", std::string(), r + "/home", r + "/home/.local/share/Quendal/Tolvane"},
        {"xdg unset", std::nullopt, r + "/home", r + "/home/.local/share/Quendal/Tolvane"},
        {"xdg relative is ignored", std::string("rel/dir"), r + "/home", r + "/home/.local/share/Quendal/Tolvane"},
        {"nothing known", std::nullopt, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(dataFolderPath(), c.expected) << c.what;
    }
}

TEST_F(DataFolderTest, OpenCreatesMissingFoldersOnFirstUse) {
    ScopedEnv xdg("XDG_DATA_HOME", (root_ / "deep" / "er").string());
    const fs::path folder = root_ / "deep" / "er" / "Quendal" / "Tolvane";
    EXPECT_FALSE(fs::exists(folder));
    std::FILE* file = openDataFile("window-storage.txt", "wb");
    ASSERT_NE(file, nullptr);
    EXPECT_GE(std::fputs("stored", file), 0);
    EXPECT_EQ(std::fclose(file), 0);
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(fs::exists(folder / "window-storage.txt"));

    // The folders exist now; opening again, for reading, is no error.
    file = openDataFile("window-storage.txt", "rb");
    ASSERT_NE(file, nullptr);
    char text[16] = {};
    EXPECT_EQ(std::fread(text, 1, sizeof text, file), 6u);
    std::fclose(file);
    EXPECT_EQ(std::string(text), "stored");
}

TEST_F(DataFolderTest, ReadingAMissingFileCreatesTheFolderButGivesNothing) {
    ScopedEnv xdg("XDG_DATA_HOME", root_.string());
    EXPECT_EQ(openDataFile("missing.bin", "rb"), nullptr);
    EXPECT_TRUE(fs::is_directory(root_ / "Quendal" / "Tolvane"));
}

TEST_F(DataFolderTest, OnlyPlainFileNamesOpen) {
    ScopedEnv xdg("XDG_DATA_HOME", root_.string());
    for (const std::string& name : {std::string(), std::string("."), std::string(".."), std::string("a/b"),
                                   std::string("../x"), std::string("a\\b"), std::string("c:x"),
                                   std::string("a\0b", 3)}) {
        EXPECT_FALSE(isPlainDataFileName(name)) << name;
        EXPECT_EQ(openDataFile(name, "wb"), nullptr) << name;
    }
    EXPECT_TRUE(isPlainDataFileName("preset-sample-x_1.bin"));
    EXPECT_TRUE(isPlainDataFileName("Klang \xc3\xa4.bin"));
}

TEST_F(DataFolderTest, AFileInPlaceOfTheFolderFailsCleanly) {
    ScopedEnv xdg("XDG_DATA_HOME", root_.string());
    std::FILE* blocker = std::fopen((root_ / "Quendal").string().c_str(), "wb");
    ASSERT_NE(blocker, nullptr);
    std::fclose(blocker);
    EXPECT_EQ(openDataFile("x.bin", "wb"), nullptr);
}

// A file of the data folder kept elsewhere through a link: a write replaces the file the link
// names (whole, beside it) and the link stays; a link to nothing gets the file it names.
TEST_F(DataFolderTest, AWriteThroughALinkReplacesTheFileItNames) {
    const fs::path elsewhere = root_ / "elsewhere";
    fs::create_directories(elsewhere);
    const fs::path target = elsewhere / "storage.txt", link = root_ / "window-storage.txt";
    std::FILE* first = std::fopen(target.string().c_str(), "wb");
    ASSERT_NE(first, nullptr);
    std::fputs("old", first);
    std::fclose(first);
    fs::create_symlink(fs::path("elsewhere") / "storage.txt", link);
    ASSERT_TRUE(writeRegularFile(link.string(), "new", 3));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(readRegularFile(target.string(), bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "new");
    EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), fs::directory_iterator()), 1) << "a temporary file was left";

    const fs::path dangling = root_ / "dangling.txt";
    fs::create_symlink(elsewhere / "made.txt", dangling);
    ASSERT_TRUE(writeRegularFile(dangling.string(), "made", 4));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dangling)));
    EXPECT_EQ(fs::file_size(elsewhere / "made.txt"), 4u);
}

}  // namespace
}  // namespace tolvane
