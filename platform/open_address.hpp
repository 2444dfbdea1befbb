#pragma once
// Shows a web address in the user's browser.
#include <string>

namespace tolvane {

// Hands the address to the desktop's opener (xdg-open on Linux) as one argument, never through
// a shell; does not wait for the browser. False when the opener could not be started. Editor thread.
bool openAddressInBrowser(const std::string& address);

}  // namespace tolvane
