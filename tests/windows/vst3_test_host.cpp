#include "vst3_test_host.hpp"

#include "platform/windows_api.hpp"

#include <algorithm>
#include <cstring>

#include "loader_checks.hpp"

namespace tolvane::loader {
namespace {

uint32_t V3_API noRef(void*) { return 1; }

v3_result V3_API anyInterface(void* self, const v3_tuid, void** out) {
    *out = self;
    return V3_OK;
}

}  // namespace

struct QueueFunctions : v3_funknown {
    v3_param_value_queue queue;
};
struct ChangesFunctions : v3_funknown {
    v3_param_changes changes;
};
struct StreamFunctions : v3_funknown {
    v3_bstream stream;
};
struct EventFunctions : v3_funknown {
    v3_event_list list;
};
struct FrameFunctions : v3_funknown {
    v3_plugin_frame frame;
};

namespace {

const QueueFunctions QUEUE_FUNCTIONS = [] {
    QueueFunctions f{};
    f.query_interface = anyInterface;
    f.ref = noRef;
    f.unref = noRef;
    f.queue.get_param_id = [](void*) -> v3_param_id { return 0; };
    f.queue.get_point_count = [](void*) -> int32_t { return 0; };
    f.queue.get_point = [](void*, int32_t, int32_t*, double*) -> v3_result { return V3_INVALID_ARG; };
    f.queue.add_point = [](void*, int32_t, double, int32_t* index) -> v3_result {
        if (index != nullptr) *index = 0;
        return V3_OK;
    };
    return f;
}();

const ChangesFunctions CHANGES_FUNCTIONS = [] {
    ChangesFunctions f{};
    f.query_interface = anyInterface;
    f.ref = noRef;
    f.unref = noRef;
    f.changes.get_param_count = [](void*) -> int32_t { return 0; };
    f.changes.get_param_data = [](void*, int32_t) -> v3_param_value_queue** { return nullptr; };
    f.changes.add_param_data = [](void* self, v3_param_id*, int32_t* index) -> v3_param_value_queue** {
        if (index != nullptr) *index = 0;
        return reinterpret_cast<v3_param_value_queue**>(&static_cast<DroppedChanges*>(self)->queue);
    };
    return f;
}();

Stream* streamOf(void* self) { return static_cast<Stream*>(self); }

const StreamFunctions STREAM_FUNCTIONS = [] {
    StreamFunctions f{};
    f.query_interface = [](void* self, const v3_tuid iid, void** out) -> v3_result {
        const bool ours = v3_tuid_match(iid, v3_funknown_iid) || v3_tuid_match(iid, v3_bstream_iid);
        *out = ours ? self : nullptr;
        return ours ? V3_OK : V3_NO_INTERFACE;
    };
    f.ref = noRef;
    f.unref = noRef;
    f.stream.read = [](void* self, void* buffer, int32_t size, int32_t* read) -> v3_result {
        Stream* s = streamOf(self);
        const std::size_t n = std::min<std::size_t>(std::size_t(std::max(size, 0)), s->data.size() - s->at);
        std::memcpy(buffer, s->data.data() + s->at, n);
        s->at += n;
        if (read != nullptr) *read = int32_t(n);
        return V3_OK;
    };
    f.stream.write = [](void* self, void* buffer, int32_t size, int32_t* written) -> v3_result {
        streamOf(self)->data.append(static_cast<const char*>(buffer), std::size_t(std::max(size, 0)));
        if (written != nullptr) *written = size;
        return V3_OK;
    };
    f.stream.seek = [](void* self, int64_t pos, int32_t mode, int64_t* result) -> v3_result {
        Stream* s = streamOf(self);
        const int64_t base = mode == 1 ? int64_t(s->at) : mode == 2 ? int64_t(s->data.size()) : 0;
        s->at = std::size_t(std::clamp<int64_t>(base + pos, 0, int64_t(s->data.size())));
        if (result != nullptr) *result = int64_t(s->at);
        return V3_OK;
    };
    f.stream.tell = [](void* self, int64_t* pos) -> v3_result {
        *pos = int64_t(streamOf(self)->at);
        return V3_OK;
    };
    return f;
}();

const EventFunctions EVENT_FUNCTIONS = [] {
    EventFunctions f{};
    f.query_interface = [](void* self, const v3_tuid iid, void** out) -> v3_result {
        const bool ours = v3_tuid_match(iid, v3_funknown_iid) || v3_tuid_match(iid, v3_event_list_iid);
        *out = ours ? self : nullptr;
        return ours ? V3_OK : V3_NO_INTERFACE;
    };
    f.ref = noRef;
    f.unref = noRef;
    f.list.get_event_count = [](void* self) -> uint32_t { return uint32_t(static_cast<EventList*>(self)->events.size()); };
    f.list.get_event = [](void* self, int32_t index, v3_event* event) -> v3_result {
        auto& events = static_cast<EventList*>(self)->events;
        if (index < 0 || std::size_t(index) >= events.size()) return V3_INVALID_ARG;
        *event = events[std::size_t(index)];
        return V3_OK;
    };
    f.list.add_event = [](void*, v3_event*) -> v3_result { return V3_OK; };
    return f;
}();

const FrameFunctions FRAME_FUNCTIONS = [] {
    FrameFunctions f{};
    f.query_interface = [](void* self, const v3_tuid iid, void** out) -> v3_result {
        const bool ours = v3_tuid_match(iid, v3_funknown_iid) || v3_tuid_match(iid, v3_plugin_frame_iid);
        *out = ours ? self : nullptr;
        return ours ? V3_OK : V3_NO_INTERFACE;
    };
    f.ref = noRef;
    f.unref = noRef;
    f.frame.resize_view = [](void* self, v3_plugin_view** view, v3_view_rect* rect) -> v3_result {
        auto* frame = static_cast<Frame*>(self);
        ++frame->resizes;
        SetWindowPos(static_cast<HWND>(frame->host), nullptr, 0, 0, rect->right - rect->left, rect->bottom - rect->top,
                     SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
        return v3_cpp_obj(view)->on_size(view, rect);
    };
    return f;
}();

}  // namespace

Frame::Frame(void* hostWindow) : functions(&FRAME_FUNCTIONS), host(hostWindow) {}

Vst3Editor::Vst3Editor(v3_edit_controller** controller, void* hostWindow) : frame_(hostWindow) {
    view_ = v3_cpp_obj(controller)->create_view(controller, "editor");
    if (view_ == nullptr) {
        check(false, "create_view(\"editor\")");
        return;
    }
    v3_cpp_obj(view_)->set_frame(view_, frame_.handle());
    attached_ = v3_cpp_obj(view_)->attached(view_, hostWindow, V3_VIEW_PLATFORM_TYPE_HWND) == V3_OK;
}

Vst3Editor::~Vst3Editor() {
    if (view_ == nullptr) return;
    if (attached_) v3_cpp_obj(view_)->removed(view_);
    v3_cpp_obj(view_)->set_frame(view_, nullptr);
    v3_cpp_obj_unref(view_);
}

Stream::Stream(std::string bytes) : functions(&STREAM_FUNCTIONS), data(std::move(bytes)) {}
EventList::EventList() : functions(&EVENT_FUNCTIONS) {}
DroppedChanges::DroppedChanges() : functions(&CHANGES_FUNCTIONS), queue{&QUEUE_FUNCTIONS} {}

v3_event noteOn() {
    v3_event note{};
    note.type = V3_EVENT_NOTE_ON;
    note.note_on.pitch = 60;
    note.note_on.velocity = 1.0f;
    note.note_on.note_id = -1;
    return note;
}

LoadedVst3::LoadedVst3(const char* path) {
    HMODULE module = LoadLibraryA(path);
    check(module != nullptr, "LoadLibrary (error " + std::to_string(module ? 0 : GetLastError()) + ")");
    if (module == nullptr) return;
    module_ = module;
    auto initDll = reinterpret_cast<bool (*)()>(reinterpret_cast<void (*)()>(GetProcAddress(module, "InitDll")));
    exitDll_ = reinterpret_cast<bool (*)()>(reinterpret_cast<void (*)()>(GetProcAddress(module, "ExitDll")));
    auto getFactory = reinterpret_cast<v3_plugin_factory** (*)()>(reinterpret_cast<void (*)()>(GetProcAddress(module, "GetPluginFactory")));
    check(initDll != nullptr && exitDll_ != nullptr && getFactory != nullptr,
          "InitDll, ExitDll and GetPluginFactory exported");
    if (initDll == nullptr || getFactory == nullptr) return;
    check(initDll(), "InitDll");
    factory_ = getFactory();
    check(factory_ != nullptr, "GetPluginFactory");
    if (factory_ == nullptr) return;
    for (int32_t i = 0, count = v3_cpp_obj(factory_)->num_classes(factory_); i < count; ++i) {
        v3_class_info c{};
        v3_cpp_obj(factory_)->get_class_info(factory_, i, &c);
        if (std::strcmp(c.category, "Audio Module Class") == 0) audioClass_ = c;
    }
    check(v3_cpp_obj(factory_)->create_instance(factory_, audioClass_.class_id, v3_component_iid,
                                                 reinterpret_cast<void**>(&component_)) == V3_OK &&
              component_ != nullptr,
          "createInstance(IComponent)");
    if (component_ == nullptr) return;
    check(v3_cpp_obj_initialize(component_, host_.handle()) == V3_OK, "initialize");
    v3_cpp_obj_query_interface(component_, v3_audio_processor_iid, &processor_);
    v3_cpp_obj_query_interface(component_, v3_edit_controller_iid, &controller_);
    check(processor_ != nullptr && controller_ != nullptr, "audio processor and edit controller");
}

LoadedVst3::~LoadedVst3() {
    if (processor_ != nullptr) v3_cpp_obj_unref(processor_);
    if (controller_ != nullptr) v3_cpp_obj_unref(controller_);
    if (component_ != nullptr) {
        v3_cpp_obj_terminate(component_);
        v3_cpp_obj_unref(component_);
    }
    if (factory_ != nullptr) v3_cpp_obj_unref(factory_);
    if (exitDll_ != nullptr) check(exitDll_(), "ExitDll");
    if (module_ != nullptr) FreeLibrary(static_cast<HMODULE>(module_));
}

void LoadedVst3::loadStatesAndActivate(const std::map<std::string, std::string>& states) {
    Stream in(stateStream(states));
    check(v3_cpp_obj(component_)->set_state(component_, in.handle()) == V3_OK, "state loads");
    for (int direction : {V3_INPUT, V3_OUTPUT}) v3_cpp_obj(component_)->activate_bus(component_, V3_AUDIO, direction, 0, true);
    v3_cpp_obj(component_)->activate_bus(component_, V3_EVENT, V3_INPUT, 0, true);
    v3_process_setup setup{V3_REALTIME, V3_SAMPLE_32, BLOCK, RATE};
    check(v3_cpp_obj(processor_)->setup_processing(processor_, &setup) == V3_OK &&
              v3_cpp_obj(component_)->set_active(component_, true) == V3_OK &&
              v3_cpp_obj(processor_)->set_processing(processor_, true) == V3_OK,
          "activates");
}

void LoadedVst3::deactivate() {
    v3_cpp_obj(processor_)->set_processing(processor_, false);
    v3_cpp_obj(component_)->set_active(component_, false);
}

}  // namespace tolvane::loader
