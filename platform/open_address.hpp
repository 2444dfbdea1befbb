#pragma once
// Shows a web address in the user's browser.
#include <string>

namespace tolvane {

// Hands the address to the desktop's opener as one argument, never through a command shell
// (xdg-open on Linux, the shell's "open" verb on Windows); does not wait for the browser. False when the opener could not be started. Editor thread.
bool openAddressInBrowser(const std::string& address);

}  // namespace tolvane
