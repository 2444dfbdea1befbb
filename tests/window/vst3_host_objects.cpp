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

int liveMessageCount = 0;

// A message and its attribute list, freed when the last reference goes.
class Message : public v3_message_cpp {
public:
    Message() {
        query_interface = &queryMessage;
        ref = &refMessage;
        unref = &unrefMessage;
        msg.get_message_id = [](void* self) -> const char* { return objectOf<Message>(self)->id_.c_str(); };
        msg.set_message_id = [](void* self, const char* id) { objectOf<Message>(self)->id_ = id ? id : ""; };
        msg.get_attributes = [](void* self) -> v3_attribute_list** {
            return reinterpret_cast<v3_attribute_list**>(&objectOf<Message>(self)->attributes_.self);
        };
        ++liveMessageCount;
    }
    ~Message() { --liveMessageCount; }
    void** handle() { return reinterpret_cast<void**>(&self_.object); }

private:
    struct Attributes : v3_attribute_list_cpp {
        Attributes* self = this;
        Message* owner = nullptr;
        std::map<std::string, int64_t> ints;
        std::map<std::string, double> floats;
        std::map<std::string, std::vector<int16_t>> strings;
        std::map<std::string, std::string> binaries;
    };

    static v3_result V3_API queryMessage(void* self, const v3_tuid iid, void** out) {
        if (v3_tuid_match(iid, v3_funknown_iid) || v3_tuid_match(iid, v3_message_iid)) {
            ++objectOf<Message>(self)->count_;
            *out = self;
            return V3_OK;
        }
        *out = nullptr;
        return V3_NO_INTERFACE;
    }
    static uint32_t V3_API refMessage(void* self) { return ++objectOf<Message>(self)->count_; }
    static uint32_t V3_API unrefMessage(void* self) {
        Message* message = objectOf<Message>(self);
        const uint32_t left = --message->count_;
        if (left == 0) delete message;
        return left;
    }
    static Attributes* attributesOf(void* self) { return *static_cast<Attributes**>(self); }
    void setUpAttributes();

    Handle<Message> self_{this};
    uint32_t count_ = 1;
    std::string id_;
    Attributes attributes_;

public:
    void prepare() { setUpAttributes(); }
};

void Message::setUpAttributes() {
    attributes_.owner = this;
    attributes_.query_interface = [](void* self, const v3_tuid iid, void** out) -> v3_result {
        if (v3_tuid_match(iid, v3_funknown_iid) || v3_tuid_match(iid, v3_attribute_list_iid)) {
            *out = self;
            return V3_OK;
        }
        *out = nullptr;
        return V3_NO_INTERFACE;
    };
    // the list lives as long as its message; the message holds the references
    attributes_.ref = &noRef;
    attributes_.unref = &noRef;
    auto& list = attributes_.attrlist;
    list.set_int = [](void* self, const char* id, int64_t value) -> v3_result {
        attributesOf(self)->ints[id] = value;
        return V3_OK;
    };
    list.get_int = [](void* self, const char* id, int64_t* value) -> v3_result {
        auto& ints = attributesOf(self)->ints;
        const auto found = ints.find(id);
        if (found == ints.end()) return V3_INVALID_ARG;
        *value = found->second;
        return V3_OK;
    };
    list.set_float = [](void* self, const char* id, double value) -> v3_result {
        attributesOf(self)->floats[id] = value;
        return V3_OK;
    };
    list.get_float = [](void* self, const char* id, double* value) -> v3_result {
        auto& floats = attributesOf(self)->floats;
        const auto found = floats.find(id);
        if (found == floats.end()) return V3_INVALID_ARG;
        *value = found->second;
        return V3_OK;
    };
    list.set_string = [](void* self, const char* id, const int16_t* text) -> v3_result {
        std::vector<int16_t> copy;
        for (const int16_t* c = text; c != nullptr && *c != 0; ++c) copy.push_back(*c);
        attributesOf(self)->strings[id] = std::move(copy);
        return V3_OK;
    };
    list.get_string = [](void* self, const char* id, int16_t* text, uint32_t bytes) -> v3_result {
        auto& strings = attributesOf(self)->strings;
        const auto found = strings.find(id);
        if (found == strings.end() || bytes < sizeof(int16_t)) return V3_INVALID_ARG;
        const std::size_t room = bytes / sizeof(int16_t) - 1;
        const std::size_t n = std::min(room, found->second.size());
        std::memcpy(text, found->second.data(), n * sizeof(int16_t));
        text[n] = 0;
        return V3_OK;
    };
    list.set_binary = [](void* self, const char* id, const void* data, uint32_t size) -> v3_result {
        attributesOf(self)->binaries[id].assign(static_cast<const char*>(data), size);
        return V3_OK;
    };
    list.get_binary = [](void* self, const char* id, const void** data, uint32_t* size) -> v3_result {
        auto& binaries = attributesOf(self)->binaries;
        const auto found = binaries.find(id);
        if (found == binaries.end()) return V3_INVALID_ARG;
        *data = found->second.data();
        *size = static_cast<uint32_t>(found->second.size());
        return V3_OK;
    };
}

}  // namespace

double monotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

RunLoop::RunLoop() {
    query_interface = [](void* self, const v3_tuid iid, void** out) -> v3_result {
        if (v3_tuid_match(iid, v3_funknown_iid) || v3_tuid_match(iid, v3_run_loop_iid)) {
            *out = self;
            return V3_OK;
        }
        *out = nullptr;
        return V3_NO_INTERFACE;
    };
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

HostApplication::HostApplication() {
    query_interface = [](void* self, const v3_tuid iid, void** out) -> v3_result {
        if (v3_tuid_match(iid, v3_funknown_iid) || v3_tuid_match(iid, v3_host_application_iid)) {
            *out = self;
            return V3_OK;
        }
        *out = nullptr;
        return V3_NO_INTERFACE;
    };
    ref = &noRef;
    unref = &noRef;
    app.get_name = [](void*, v3_str_128 name) -> v3_result {
        const char* text = "Tolvane window test host";
        std::size_t i = 0;
        for (; text[i] != 0 && i < 127; ++i) name[i] = text[i];
        name[i] = 0;
        return V3_OK;
    };
    app.create_instance = [](void*, v3_tuid cid, v3_tuid iid, void** out) -> v3_result {
        if (v3_tuid_match(cid, v3_message_iid) && v3_tuid_match(iid, v3_message_iid)) {
            auto* message = new Message();
            message->prepare();
            *out = message->handle();
            return V3_OK;
        }
        *out = nullptr;
        return V3_NO_INTERFACE;
    };
}

DroppedParameterChanges::DroppedParameterChanges() {
    query_interface = [](void* self, const v3_tuid iid, void** out) -> v3_result {
        if (v3_tuid_match(iid, v3_funknown_iid) || v3_tuid_match(iid, v3_param_changes_iid)) {
            *out = self;
            return V3_OK;
        }
        *out = nullptr;
        return V3_NO_INTERFACE;
    };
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
    query_interface = [](void* self, const v3_tuid iid, void** out) -> v3_result {
        if (v3_tuid_match(iid, v3_funknown_iid) || v3_tuid_match(iid, v3_component_handler_iid)) {
            *out = self;
            return V3_OK;
        }
        *out = nullptr;
        return V3_NO_INTERFACE;
    };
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

int HostApplication::liveMessages() { return liveMessageCount; }

}  // namespace tolvane::testhost
