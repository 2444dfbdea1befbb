#pragma once
// The user's folders the editor writes to or reads from: clips, drag files, the handoff inbox.
#include <string>

#include "platform/folder_paths.hpp"  // makeFolderPath

namespace tolvane {

// The folder for saved clips: the user's Documents folder + "Tolvane Clips" (on Linux
// $XDG_DOCUMENTS_DIR, else what xdg-user-dir reports, else ~/Documents; on Windows the shell's
// known Documents folder, made by the shell when missing). Empty when no Documents folder is
// known. Creates nothing else. Editor thread.
std::string clipsFolderPath();

// The folder for dragged files, one that only this user can enter: "Tolvane Drag" in the user's
// runtime folder ($XDG_RUNTIME_DIR), else "Tolvane Drag-<user id>" in the temporary folder
// ($TMPDIR, else /tmp). Made here (mode 0700) when missing; empty when the folder there is a
// link, belongs to someone else or cannot be made. On Windows: "Tolvane Drag" in the user's own
// temporary folder (%TEMP%), not made here. Editor thread.
std::string dragFolderPath();

// The handoff folder shared with Nimbrel ($XDG_DATA_HOME/Quendal/Handoff, with
// ~/.local/share when unset; %APPDATA%\Quendal\Handoff on Windows, "C:" when APPDATA is unset);
// empty when no base folder is known. Creates nothing. Editor thread.
std::string handoffFolderPath();

}  // namespace tolvane
