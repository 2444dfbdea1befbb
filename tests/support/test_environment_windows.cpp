/*
 * Serves the test environment helpers on Windows, where folder names are built from the process id
 * and a counter.
 */
#include "test_environment.hpp"

#include "platform/windows_api.hpp"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace tolvane::testing {

const char* dataHomeVariable() { return "APPDATA"; }

// Both the C runtime's copy (getenv) and the system's (GetEnvironmentVariable) change.
void setEnvironment(const char* name, const std::string& value) {
    ::SetEnvironmentVariableA(name, value.c_str());
    ::_putenv_s(name, value.c_str());
}

// A null value removes the variable from the system's copy; for the C runtime an empty value does
// so.
void clearEnvironment(const char* name) {
    ::SetEnvironmentVariableA(name, nullptr);
    ::_putenv_s(name, "");
}

int processId() { return static_cast<int>(::GetCurrentProcessId()); }

std::string makeTemporaryFolder(const std::string& prefix) {
    // Runs on across calls, so this process does not try a name twice.
    static unsigned counter = 0;
    std::error_code error;
    const auto base = std::filesystem::temp_directory_path(error);
    if (error) return std::string();
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const auto path = base / (prefix + std::to_string(processId()) + "-" + std::to_string(counter++));
        // False also when the folder already exists; the loop then moves on to the next number.
        if (std::filesystem::create_directory(path, error)) return path.string();
    }
    return std::string();
}

}  // namespace tolvane::testing
