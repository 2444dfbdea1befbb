#pragma once
// The helper's end of the channel to the editor: a GLib watch reads frames as they arrive on the
// main loop; frames to the editor are written whole (MSG_NOSIGNAL: a gone editor is an error, not
// a signal).
#include <functional>
#include <glib.h>
#include <string_view>
#include <vector>

#include "editor/linux/helper_frames.hpp"

namespace tolvane::webview {

class HelperChannel {
public:
    // `onFrame` gets each frame, `onClosed` runs once when the editor's end goes. Main thread.
    HelperChannel(int fd, std::function<void(const Frame&)> onFrame, std::function<void()> onClosed);
    ~HelperChannel();
    HelperChannel(const HelperChannel&) = delete;
    HelperChannel& operator=(const HelperChannel&) = delete;

    // Writes one frame, waiting while the socket is full. Main thread.
    void send(char kind, std::string_view payload);

private:
    static gboolean readable(GIOChannel* source, GIOCondition condition, gpointer self);
    bool readAvailable();
    void closed();

    int fd_;
    GIOChannel* channel_ = nullptr;
    guint watch_ = 0;
    bool open_ = true;
    FrameReader reader_;
    std::vector<Frame> frames_;
    std::function<void(const Frame&)> onFrame_;
    std::function<void()> onClosed_;
};

}  // namespace tolvane::webview
