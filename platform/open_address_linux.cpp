// Opens an address with xdg-open, started with posix_spawn and an argument vector.
#include <cerrno>
#include <string>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>

#include "platform/open_address.hpp"

extern char** environ;

namespace tolvane {

bool openAddressInBrowser(const std::string& address) {
    if (address.empty() || address.find('\0') != std::string::npos) return false;
    std::string tool = "xdg-open";
    std::string argument = address;
    char* argv[] = {tool.data(), argument.data(), nullptr};
    pid_t child = 0;
    if (::posix_spawnp(&child, tool.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
    // reap the opener without holding up the editor
    std::thread([child] {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    }).detach();
    return true;
}

}  // namespace tolvane
