// startFileDrag on Linux goes to the editor window whose page is being handled, and only then.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/file_drag.hpp"
#include "platform/file_drag_route.hpp"

namespace tolvane {
namespace {

struct RecordingWindow final : FileDragWindow {
    bool accept = true;
    std::vector<std::string> paths;
    bool beginFileDrag(const std::string& path) override {
        paths.push_back(path);
        return accept;
    }
};

TEST(FileDragRoute, GoesToTheActiveWindowAndBackToThePreviousOne) {
    RecordingWindow outer, inner;
    EXPECT_FALSE(startFileDrag("/tmp/none.wav"));  // no editor window handles messages now
    {
        ActiveFileDragWindow outerScope(outer);
        EXPECT_TRUE(startFileDrag("/tmp/a.wav"));
        {
            ActiveFileDragWindow innerScope(inner);
            inner.accept = false;
            EXPECT_FALSE(startFileDrag("/tmp/b.wav"));  // the window's answer is the result
        }
        EXPECT_TRUE(startFileDrag("/tmp/c.wav"));
        EXPECT_FALSE(startFileDrag(""));
    }
    EXPECT_FALSE(startFileDrag("/tmp/d.wav"));
    EXPECT_EQ(outer.paths, (std::vector<std::string>{"/tmp/a.wav", "/tmp/c.wav"}));
    EXPECT_EQ(inner.paths, (std::vector<std::string>{"/tmp/b.wav"}));
}

}  // namespace
}  // namespace tolvane
