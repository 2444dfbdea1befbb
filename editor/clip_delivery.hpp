#pragma once
// Delivers a rendered WAV: saved into the clips folder (the page learns the path through
// "windowSaved") or written into the drag folder and dragged into the host (no message).
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/editor_platform.hpp"

namespace tolvane {

using PageSend = std::function<void(std::string_view name, std::string_view text)>;

// True for a file name the saver accepts: not empty and without " * / : < > ? \ or "|". Any thread.
bool acceptableClipName(std::string_view name);

// Saves or drags the bytes under a free variant of the name; a refused name gets no reply.
// Editor thread.
void deliverRenderedFile(EditorPlatform& platform, const PageSend& send, const std::string& name,
                         const std::vector<uint8_t>& bytes, bool drag);

}  // namespace tolvane
