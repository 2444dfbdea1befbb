#pragma once
// Functions the host program itself exports by name. A test host hands the plug-in a probe this
// way; in any other host the name is simply not there.

namespace tolvane {

// The address the host program exports under `name` (not a library's), or null. Any thread.
void* hostProgramSymbol(const char* name);

}  // namespace tolvane
