#include "editor/page_message_queue.hpp"

#include <map>
#include <mutex>
#include <utility>

namespace tolvane {
namespace {

struct Queue {
    std::mutex mutex;
    std::multimap<const void*, std::string> texts;  // equal keys keep insertion order
};

Queue& queue() {
    static Queue instance;
    return instance;
}

}  // namespace

void PageMessageQueue::add(const void* window, std::string text) {
    Queue& q = queue();
    std::lock_guard<std::mutex> lock(q.mutex);
    q.texts.emplace(window, std::move(text));
}

std::vector<std::string> PageMessageQueue::take(const void* window) {
    Queue& q = queue();
    std::vector<std::string> out;
    std::lock_guard<std::mutex> lock(q.mutex);
    auto range = q.texts.equal_range(window);
    for (auto it = range.first; it != range.second; ++it) out.push_back(std::move(it->second));
    q.texts.erase(range.first, range.second);
    return out;
}

void PageMessageQueue::drop(const void* window) {
    Queue& q = queue();
    std::lock_guard<std::mutex> lock(q.mutex);
    q.texts.erase(window);
}

}  // namespace tolvane
