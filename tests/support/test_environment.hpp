#pragma once
// What tests need of the process environment, the same on every platform: the variable the data
// folder is found under, setting and clearing variables, and fresh temporary folders.
#include <string>

namespace tolvane::testing {

// The variable the platform's data folder lives under (XDG_DATA_HOME; APPDATA on Windows). Any thread.
const char* dataHomeVariable();
// Sets a variable for this process (also for calls into the system). Test thread only.
void setEnvironment(const char* name, const std::string& value);
// Removes a variable from this process's environment. Test thread only.
void clearEnvironment(const char* name);
// This process's id. Any thread.
int processId();
// A fresh empty folder under the temporary folder, named from `prefix`; empty on failure. Test thread only.
std::string makeTemporaryFolder(const std::string& prefix);

}  // namespace tolvane::testing
