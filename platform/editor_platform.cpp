/*
 * Answers the editor's system requests by forwarding them to platform functions, and handles the
 * clock and the microphones itself.
 */
#include "platform/editor_platform.hpp"

#include <chrono>

#include "platform/file_drag.hpp"
#include "platform/open_address.hpp"
#include "platform/user_folders.hpp"

namespace tolvane {

std::string EditorPlatform::clipsFolder() { return clipsFolderPath(); }
std::string EditorPlatform::dragFolder() { return dragFolderPath(); }
std::string EditorPlatform::handoffFolder() { return handoffFolderPath(); }
void EditorPlatform::openAddress(const std::string& address) { openAddressInBrowser(address); }
bool EditorPlatform::dragFile(const std::string& path) { return startFileDrag(path); }

// Counts from the clock's own epoch, so only the difference between two readings is meaningful.
double EditorPlatform::steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

Microphones& EditorPlatform::microphones() {
    // Later calls return this same object, which lives as long as the EditorPlatform.
    if (!microphones_) microphones_ = makeSystemMicrophones();
    return *microphones_;
}

}  // namespace tolvane
