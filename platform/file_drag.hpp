#pragma once
// Drags a file from the editor into the host as a dropped file.
#include <string>

namespace tolvane {

// Runs the system's drag of one file with copy as the only effect; returns when the user drops
// or cancels. False when the platform offers no drag here. Editor thread.
bool startFileDrag(const std::string& path);

}  // namespace tolvane
