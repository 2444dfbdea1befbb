// Opening an address through the shell. A successful open would start the desktop's browser
// (wine hands web addresses to the Linux side), so only the refusals are run here.
#include <gtest/gtest.h>

#include "platform/open_address.hpp"

namespace tolvane {
namespace {

TEST(WindowsOpenAddress, RefusesWhatTheShellCannotOpen) {
    EXPECT_FALSE(openAddressInBrowser(""));
    EXPECT_FALSE(openAddressInBrowser("https://example.com/bad \xC3( utf8"));
    EXPECT_FALSE(openAddressInBrowser(std::string("https://example.com/\0zero", 25)));
    // a file that is not there: the shell answers with an error code, nothing is started
    EXPECT_FALSE(openAddressInBrowser("C:\\no such folder\\M\xC3\xBCller \xE6\x97\xA5\xE6\x9C\xAC.tolvane-none"));
}

}  // namespace
}  // namespace tolvane
