#pragma once
// The process-wide queue of "plugin " messages from the pages, per editor window, in arrival
// order, guarded by one mutex.
#include <string>
#include <vector>

namespace tolvane {

class PageMessageQueue {
public:
    // Adds a message (prefix already removed) for a window. Editor thread (the web view's callback).
    static void add(const void* window, std::string text);
    // Moves out every message queued for the window, oldest first. Editor thread.
    static std::vector<std::string> take(const void* window);
    // Drops what is still queued for a window that closes. Editor thread.
    static void drop(const void* window);
};

}  // namespace tolvane
