// The drag folder holds every rendered file the user drags out: it must be this user's alone.
#include "platform/user_folders.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <stdlib.h>

namespace tolvane {
namespace {

namespace fs = std::filesystem;

class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) previous_ = std::string(old);
        if (value) setenv(name, value->c_str(), 1);
        else unsetenv(name);
    }
    ~ScopedEnv() {
        if (previous_) setenv(name_, previous_->c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> previous_;
};

class DragFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tolvane-drag-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    fs::path root;
    std::string own = "Tolvane Drag-" + std::to_string(::geteuid());
};

mode_t modeOf(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

TEST_F(DragFolder, MadePrivateInTheRuntimeFolderOrUnderAUserName) {
    {
        ScopedEnv runtime("XDG_RUNTIME_DIR", root.string());
        EXPECT_EQ(dragFolderPath(), (root / "Tolvane Drag").string());
        EXPECT_EQ(modeOf(root / "Tolvane Drag") & 07777, 0700u);
    }
    ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
    ScopedEnv temporary("TMPDIR", root.string() + "/");
    EXPECT_EQ(dragFolderPath(), (root / own).string());
    EXPECT_TRUE(S_ISDIR(modeOf(root / own)));
    EXPECT_EQ(modeOf(root / own) & 07777, 0700u);
}

TEST_F(DragFolder, RefusesLinksAndOthersFoldersAndClosesItsOwn) {
    ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
    ScopedEnv temporary("TMPDIR", root.string());
    const fs::path folder = root / own;

    // a link made in advance, even to a folder of this user's, is not followed
    fs::create_directories(root / "elsewhere");
    fs::create_directory_symlink(root / "elsewhere", folder);
    EXPECT_EQ(dragFolderPath(), "");
    EXPECT_TRUE(fs::is_symlink(folder));
    fs::remove(folder);

    // this user's folder that others may enter is closed to them
    fs::create_directory(folder);
    fs::permissions(folder, fs::perms::all);
    EXPECT_EQ(dragFolderPath(), folder.string());
    EXPECT_EQ(modeOf(folder) & 07777, 0700u);

    // a folder of somebody else's (only the super-user can make one here)
    if (::geteuid() != 0) GTEST_SKIP() << "a folder of another user needs the super-user";
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    EXPECT_EQ(dragFolderPath(), "");
    EXPECT_EQ(modeOf(folder) & 07777, 0700u);
}

}  // namespace
}  // namespace tolvane
