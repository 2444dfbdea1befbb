/*
 * Serves the test environment helpers on POSIX systems, handing most of the work to the C library.
 */
#include "test_environment.hpp"

#include <filesystem>
#include <stdlib.h>
#include <unistd.h>

namespace tolvane::testing {

const char* dataHomeVariable() { return "XDG_DATA_HOME"; }

void setEnvironment(const char* name, const std::string& value) { ::setenv(name, value.c_str(), 1); }

void clearEnvironment(const char* name) { ::unsetenv(name); }

int processId() { return static_cast<int>(::getpid()); }

std::string makeTemporaryFolder(const std::string& prefix) {
    // mkdtemp writes the chosen name over the six X characters, so on success this same string
    // holds the folder's path.
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
    return ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

}  // namespace tolvane::testing
