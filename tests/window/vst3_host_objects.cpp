#include "vst3_host_objects.hpp"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <poll.h>

namespace tolvane::testhost {
namespace {

template <class T>
T* objectOf(void* self) {
    return *static_cast<T**>(self);
}

uint32_t V3_API noRef(void*) { return 1; }

// The funknown answer of an object that is one interface besides funknown itself.
template <const v3_tuid& Interface>
v3_result V3_API answerAs(void* self, const v3_tuid iid, void** out) {
    if (v3_tuid_match(iid, v3_funknown_iid) || v3_tuid_match(iid, Interface)) {
        *out = self;
        return V3_OK;
    }
    *out = nullptr;
    return V3_NO_INTERFACE;
}

}  // namespace

double monotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

RunLoop::RunLoop() {
    query_interface = &answerAs<v3_run_loop_iid>;
    ref = &noRef;
    unref = &noRef;
    loop.register_event_handler = [](void* self, v3_event_handler** handler, int fd) -> v3_result {
        v3_cpp_obj_ref(handler);
        objectOf<RunLoop>(self)->watches_.push_back({handler, fd});
        return V3_OK;
    };
    loop.unregister_event_handler = [](void* self, v3_event_handler** handler) -> v3_result {
        auto& watches = objectOf<RunLoop>(self)->watches_;
        for (auto it = watches.begin(); it != watches.end(); ++it)
            if (it->handler == handler) {
                watches.erase(it);
                v3_cpp_obj_unref(handler);
                return V3_OK;
            }
        return V3_INVALID_ARG;
    };
    loop.register_timer = [](void* self, v3_timer_handler** handler, uint64_t ms) -> v3_result {
        v3_cpp_obj_ref(handler);
        objectOf<RunLoop>(self)->timers_.push_back({handler, std::max<uint64_t>(ms, 1), monotonicMs() + ms});
        return V3_OK;
    };
    loop.unregister_timer = [](void* self, v3_timer_handler** handler) -> v3_result {
        auto& timers = objectOf<RunLoop>(self)->timers_;
        for (auto it = timers.begin(); it != timers.end(); ++it)
            if (it->handler == handler) {
                timers.erase(it);
                v3_cpp_obj_unref(handler);
                return V3_OK;
            }
        return V3_INVALID_ARG;
    };
}

bool RunLoop::dispatch(int timeoutMs, int extraFd) {
    const double now = monotonicMs();
    double wait = timeoutMs;
    for (const Timer& timer : timers_) wait = std::min(wait, std::max(0.0, timer.dueMs - now));
    std::vector<pollfd> fds;
    for (const Watch& watch : watches_) fds.push_back({watch.fd, POLLIN, 0});
    if (extraFd >= 0) fds.push_back({extraFd, POLLIN, 0});
    poll(fds.data(), fds.size(), static_cast<int>(wait));
    const std::vector<Watch> watches = watches_;
    for (std::size_t i = 0; i < watches.size(); ++i)
        if (fds[i].revents != 0) {
            const bool still = std::any_of(watches_.begin(), watches_.end(),
                                           [&](const Watch& w) { return w.handler == watches[i].handler; });
            if (still) v3_cpp_obj(watches[i].handler)->on_fd_is_set(watches[i].handler, watches[i].fd);
        }
    const double after = monotonicMs();
    const std::vector<Timer> timers = timers_;
    for (const Timer& timer : timers) {
        auto it = std::find_if(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.handler == timer.handler; });
        if (it == timers_.end() || it->dueMs > after) continue;
        it->dueMs = after + static_cast<double>(it->intervalMs);
        v3_cpp_obj(timer.handler)->on_timer(timer.handler);
    }
    return extraFd >= 0 && (fds.back().revents & POLLIN) != 0;
}

EventList::EventList() {
    query_interface = &answerAs<v3_event_list_iid>;
    ref = &noRef;
    unref = &noRef;
    list.get_event_count = [](void* self) -> uint32_t {
        return static_cast<uint32_t>(objectOf<EventList>(self)->events.size());
    };
    list.get_event = [](void* self, int32_t index, v3_event* event) -> v3_result {
        const std::vector<v3_event>& events = objectOf<EventList>(self)->events;
        if (index < 0 || static_cast<std::size_t>(index) >= events.size()) return V3_INVALID_ARG;
        *event = events[static_cast<std::size_t>(index)];
        return V3_OK;
    };
    list.add_event = [](void*, v3_event*) -> v3_result { return V3_OK; };
}

ParameterChanges::ParameterChanges() {
    query_interface = &answerAs<v3_param_changes_iid>;
    ref = &noRef;
    unref = &noRef;
    changes.get_param_count = [](void* self) -> int32_t {
        return static_cast<int32_t>(objectOf<ParameterChanges>(self)->queues_.size());
    };
    changes.get_param_data = [](void* self, int32_t index) -> v3_param_value_queue** {
        auto& queues = objectOf<ParameterChanges>(self)->queues_;
        if (index < 0 || static_cast<std::size_t>(index) >= queues.size()) return nullptr;
        return reinterpret_cast<v3_param_value_queue**>(&queues[static_cast<std::size_t>(index)]->self);
    };
    changes.add_param_data = [](void*, v3_param_id*, int32_t*) -> v3_param_value_queue** { return nullptr; };
}

void ParameterChanges::add(v3_param_id id, int32_t frame, double normalized) {
    auto found = std::find_if(queues_.begin(), queues_.end(), [id](const auto& queue) { return queue->id == id; });
    if (found == queues_.end()) {
        auto queue = std::make_unique<Queue>();
        queue->id = id;
        queue->query_interface = [](void* self, const v3_tuid, void** out) -> v3_result {
            *out = self;
            return V3_OK;
        };
        queue->ref = &noRef;
        queue->unref = &noRef;
        queue->queue.get_param_id = [](void* self) -> v3_param_id { return objectOf<Queue>(self)->id; };
        queue->queue.get_point_count = [](void* self) -> int32_t {
            return static_cast<int32_t>(objectOf<Queue>(self)->points.size());
        };
        queue->queue.get_point = [](void* self, int32_t index, int32_t* offset, double* value) -> v3_result {
            const auto& points = objectOf<Queue>(self)->points;
            if (index < 0 || static_cast<std::size_t>(index) >= points.size()) return V3_INVALID_ARG;
            *offset = points[static_cast<std::size_t>(index)].first;
            *value = points[static_cast<std::size_t>(index)].second;
            return V3_OK;
        };
        queue->queue.add_point = [](void*, int32_t, double, int32_t*) -> v3_result { return V3_INVALID_ARG; };
        queues_.push_back(std::move(queue));
        found = queues_.end() - 1;
    }
    (*found)->points.emplace_back(frame, normalized);
}

PlugFrame::PlugFrame(RunLoop& loop, std::function<bool(int, int)> resize) : loop_(loop), resize_(std::move(resize)) {
    query_interface = [](void* self, const v3_tuid iid, void** out) -> v3_result {
        PlugFrame* frame = objectOf<PlugFrame>(self);
        if (v3_tuid_match(iid, v3_funknown_iid) || v3_tuid_match(iid, v3_plugin_frame_iid)) {
            *out = self;
            return V3_OK;
        }
        if (v3_tuid_match(iid, v3_run_loop_iid)) {
            *out = frame->loop_.handle();
            return V3_OK;
        }
        *out = nullptr;
        return V3_NO_INTERFACE;
    };
    ref = &noRef;
    unref = &noRef;
    frame.resize_view = [](void* self, v3_plugin_view** view, v3_view_rect* rect) -> v3_result {
        PlugFrame* frame = objectOf<PlugFrame>(self);
        if (!frame->resize_(rect->right - rect->left, rect->bottom - rect->top)) return V3_FALSE;
        v3_cpp_obj(view)->on_size(view, rect);
        return V3_OK;
    };
}

DroppedParameterChanges::DroppedParameterChanges() {
    query_interface = &answerAs<v3_param_changes_iid>;
    ref = &noRef;
    unref = &noRef;
    changes.get_param_count = [](void*) -> int32_t { return 0; };
    changes.get_param_data = [](void*, int32_t) -> v3_param_value_queue** { return nullptr; };
    changes.add_param_data = [](void* self, v3_param_id*, int32_t* index) -> v3_param_value_queue** {
        if (index != nullptr) *index = 0;
        return reinterpret_cast<v3_param_value_queue**>(&objectOf<DroppedParameterChanges>(self)->queue_.self);
    };
    queue_.query_interface = [](void* self, const v3_tuid, void** out) -> v3_result {
        *out = self;
        return V3_OK;
    };
    queue_.ref = &noRef;
    queue_.unref = &noRef;
    queue_.queue.get_param_id = [](void*) -> v3_param_id { return 0; };
    queue_.queue.get_point_count = [](void*) -> int32_t { return 0; };
    queue_.queue.get_point = [](void*, int32_t, int32_t*, double*) -> v3_result { return V3_INVALID_ARG; };
    queue_.queue.add_point = [](void*, int32_t, double, int32_t* index) -> v3_result {
        if (index != nullptr) *index = 0;
        return V3_OK;
    };
}

ComponentHandler::ComponentHandler() {
    query_interface = &answerAs<v3_component_handler_iid>;
    ref = &noRef;
    unref = &noRef;
    handler.begin_edit = [](void*, v3_param_id) -> v3_result { return V3_OK; };
    handler.perform_edit = [](void* self, v3_param_id, double) -> v3_result {
        ++objectOf<ComponentHandler>(self)->edits_;
        return V3_OK;
    };
    handler.end_edit = [](void*, v3_param_id) -> v3_result { return V3_OK; };
    handler.restart_component = [](void*, int32_t) -> v3_result { return V3_OK; };
}


}  // namespace tolvane::testhost
