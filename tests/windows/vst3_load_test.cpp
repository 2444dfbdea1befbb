// Loads the Windows VST3 the way a host does, through its plain C interfaces: the factory and
// its one class with the maker's brand id, the buses, the ten parameters, a round trip of the ten
// states, and a note played through process that moves from the first sound to the second.
// usage: vst3_load_test Tolvane.vst3/Contents/x86_64-win/Tolvane.vst3
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "travesty/audio_processor.h"
#include "travesty/bstream.h"
#include "travesty/component.h"
#include "travesty/edit_controller.h"
#include "travesty/events.h"
#include "travesty/factory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "loader_checks.hpp"

using namespace tolvane::loader;

namespace {

uint32_t fourChars(const char (&text)[5]) {
    return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) | (uint32_t(uint8_t(text[2])) << 8) |
           uint32_t(uint8_t(text[3]));
}

std::string narrow(const int16_t* text) {
    std::string out;
    for (int i = 0; i < 128 && text[i] != 0; ++i) out += text[i] < 128 ? char(text[i]) : '?';
    return out;
}

uint32_t V3_API noRef(void*) { return 1; }

// Parameter changes the plug-in reports from process: taken and dropped.
struct QueueFunctions : v3_funknown {
    v3_param_value_queue queue;
};
struct ChangesFunctions : v3_funknown {
    v3_param_changes changes;
};
struct DroppedChanges {
    const ChangesFunctions* functions;
    struct Queue {
        const QueueFunctions* functions;
    } queue;
};
v3_result V3_API anyInterface(void* self, const v3_tuid, void** out) {
    *out = self;
    return V3_OK;
}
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

// A host's byte stream: reads what it was given, keeps what the plug-in writes.
struct StreamFunctions : v3_funknown {
    v3_bstream stream;
};
struct Stream {
    const StreamFunctions* functions;
    std::string data;
    std::size_t at = 0;
};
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
v3_bstream** handleOf(Stream& s) { return reinterpret_cast<v3_bstream**>(&s); }

// The note events of one block.
struct EventFunctions : v3_funknown {
    v3_event_list list;
};
struct EventList {
    const EventFunctions* functions;
    std::vector<v3_event> events;
};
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

struct Plugin {
    v3_component** component = nullptr;
    v3_audio_processor** processor = nullptr;
    v3_edit_controller** controller = nullptr;
};

void checkClass(v3_plugin_factory** factory, v3_class_info& audioClass) {
    v3_factory_info info{};
    v3_cpp_obj(factory)->get_factory_info(factory, &info);
    check(std::strcmp(info.vendor, "Quendal") == 0, std::string("factory vendor Quendal (got ") + info.vendor + ")");
    const int32_t count = v3_cpp_obj(factory)->num_classes(factory);
    int audioClasses = 0;
    for (int32_t i = 0; i < count; ++i) {
        v3_class_info c{};
        v3_cpp_obj(factory)->get_class_info(factory, i, &c);
        if (std::strcmp(c.category, "Audio Module Class") != 0) continue;
        ++audioClasses;
        audioClass = c;
    }
    check(audioClasses == 1 && std::strcmp(audioClass.name, "Tolvane") == 0,
          std::string("one audio class \"Tolvane\" (got ") + std::to_string(audioClasses) + ", \"" + audioClass.name + "\")");
    uint32_t words[4];
    std::memcpy(words, audioClass.class_id, sizeof words);
    char text[40];
    std::snprintf(text, sizeof text, "%08X-%08X-%08X-%08X", unsigned(words[0]), unsigned(words[1]), unsigned(words[2]),
                  unsigned(words[3]));
    check(words[0] == fourChars("Qndl") && words[1] == fourChars("clas") && words[2] == fourChars("Tlvn"),
          std::string("class id leads with the brand id Qndl (") + text + ")");
}

void checkBuses(v3_component** component) {
    const auto count = [&](int32_t media, int32_t direction) {
        return v3_cpp_obj(component)->get_bus_count(component, media, direction);
    };
    check(count(V3_AUDIO, V3_INPUT) == 1 && count(V3_AUDIO, V3_OUTPUT) == 1 && count(V3_EVENT, V3_INPUT) == 1 &&
              count(V3_EVENT, V3_OUTPUT) == 0,
          "buses: one audio in, one audio out, one event in");
    v3_bus_info in{}, out{}, midi{};
    v3_cpp_obj(component)->get_bus_info(component, V3_AUDIO, V3_INPUT, 0, &in);
    v3_cpp_obj(component)->get_bus_info(component, V3_AUDIO, V3_OUTPUT, 0, &out);
    v3_cpp_obj(component)->get_bus_info(component, V3_EVENT, V3_INPUT, 0, &midi);
    check(in.channel_count == 2 && in.bus_type == V3_AUX, "stereo sidechain input \"" + narrow(in.bus_name) + "\" (aux)");
    check(out.channel_count == 2 && out.bus_type == V3_MAIN, "stereo main output \"" + narrow(out.bus_name) + "\"");
    check(midi.channel_count >= 1, "MIDI input \"" + narrow(midi.bus_name) + "\" with " + std::to_string(midi.channel_count) + " channels");
}

void checkParameters(v3_edit_controller** controller) {
    const int32_t count = v3_cpp_obj(controller)->get_parameter_count(controller);
    int listed = 0;
    for (int32_t i = 0; i < count; ++i) {
        v3_param_info info{};
        v3_cpp_obj(controller)->get_parameter_info(controller, i, &info);
        const std::string title = narrow(info.title);
        const auto row = std::find_if(std::begin(PARAMETERS), std::end(PARAMETERS), [&](const ParameterRow& r) { return title == r.name; });
        if (row == std::end(PARAMETERS)) continue;  // the framework's own (MIDI controllers and the like)
        ++listed;
        const double plainDefault = v3_cpp_obj(controller)->normalised_parameter_to_plain(controller, info.param_id, info.default_normalised_value);
        const double plainMin = v3_cpp_obj(controller)->normalised_parameter_to_plain(controller, info.param_id, 0.0);
        const double plainMax = v3_cpp_obj(controller)->normalised_parameter_to_plain(controller, info.param_id, 1.0);
        const auto same = [](double a, double b) { return std::abs(a - b) <= 1e-6 * std::max(1.0, std::abs(b)); };
        check(same(plainMin, row->min) && same(plainMax, row->max) && same(plainDefault, row->def) && (info.flags & V3_PARAM_CAN_AUTOMATE),
              "parameter " + title + " " + std::to_string(plainMin) + ".." + std::to_string(plainMax) + " default " +
                  std::to_string(plainDefault) + ", automatable");
    }
    check(listed == 10, "the ten parameters listed (got " + std::to_string(listed) + " of " + std::to_string(count) + ")");
}

// Plays one held key for `seconds` at BPM and returns the left output.
std::vector<float> playNote(v3_audio_processor** processor, double seconds) {
    std::vector<float> inL(BLOCK, 0.f), inR(BLOCK, 0.f), outL(BLOCK), outR(BLOCK), left;
    float* ins[2] = {inL.data(), inR.data()};
    float* outs[2] = {outL.data(), outR.data()};
    v3_audio_bus_buffers in{}, out{};
    in.num_channels = 2;
    in.channel_buffers_32 = ins;
    out.num_channels = 2;
    out.channel_buffers_32 = outs;
    v3_process_context context{};
    context.state = V3_PROCESS_CTX_PLAYING | V3_PROCESS_CTX_TEMPO_VALID | V3_PROCESS_CTX_PROJECT_TIME_VALID |
                    V3_PROCESS_CTX_TIME_SIG_VALID;
    context.sample_rate = RATE;
    context.bpm = BPM;
    context.time_sig_numerator = context.time_sig_denom = 4;
    EventList events{&EVENT_FUNCTIONS, {}};
    v3_event note{};
    note.type = V3_EVENT_NOTE_ON;
    note.note_on.pitch = 60;
    note.note_on.velocity = 1.0f;
    note.note_on.note_id = -1;
    events.events.push_back(note);
    v3_event_list** eventHandle = reinterpret_cast<v3_event_list**>(&events);
    v3_process_data data{};
    data.process_mode = V3_REALTIME;
    data.symbolic_sample_size = V3_SAMPLE_32;
    data.nframes = BLOCK;
    data.num_input_buses = 1;
    data.num_output_buses = 1;
    data.inputs = &in;
    data.outputs = &out;
    data.input_events = eventHandle;
    DroppedChanges dropped{&CHANGES_FUNCTIONS, {&QUEUE_FUNCTIONS}};
    data.output_params = reinterpret_cast<v3_param_changes**>(&dropped);
    data.ctx = &context;
    for (int b = 0, blocks = int(seconds * RATE / BLOCK); b < blocks; ++b) {
        context.project_time_in_samples = int64_t(b) * BLOCK;
        context.project_time_quarters = context.project_time_in_samples / RATE * BPM / 60.0;
        v3_cpp_obj(processor)->process(processor, &data);
        events.events.clear();
        left.insert(left.end(), outL.begin(), outL.end());
    }
    return left;
}

void checkStateAndPlay(Plugin& plugin) {
    const auto states = tenStates();
    Stream in{&STREAM_FUNCTIONS, stateStream(states)};
    check(v3_cpp_obj(plugin.component)->set_state(plugin.component, handleOf(in)) == V3_OK, "state loads");
    Stream out{&STREAM_FUNCTIONS, {}};
    check(v3_cpp_obj(plugin.component)->get_state(plugin.component, handleOf(out)) == V3_OK, "state saves");
    checkStatesRoundTrip(states, parseStates(out.data));

    for (int direction : {V3_INPUT, V3_OUTPUT})
        v3_cpp_obj(plugin.component)->activate_bus(plugin.component, V3_AUDIO, direction, 0, true);
    v3_cpp_obj(plugin.component)->activate_bus(plugin.component, V3_EVENT, V3_INPUT, 0, true);
    v3_process_setup setup{V3_REALTIME, V3_SAMPLE_32, BLOCK, RATE};
    check(v3_cpp_obj(plugin.processor)->setup_processing(plugin.processor, &setup) == V3_OK &&
              v3_cpp_obj(plugin.component)->set_active(plugin.component, true) == V3_OK &&
              v3_cpp_obj(plugin.processor)->set_processing(plugin.processor, true) == V3_OK,
          "activates");
    checkNoteMoves(playNote(plugin.processor, 4.0));
    v3_cpp_obj(plugin.processor)->set_processing(plugin.processor, false);
    v3_cpp_obj(plugin.component)->set_active(plugin.component, false);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s Tolvane.vst3\n", argv[0]);
        return 2;
    }
    HMODULE module = LoadLibraryA(argv[1]);
    check(module != nullptr, "LoadLibrary (error " + std::to_string(module ? 0 : GetLastError()) + ")");
    if (module == nullptr) return 1;
    auto initDll = reinterpret_cast<bool (*)()>(GetProcAddress(module, "InitDll"));
    auto exitDll = reinterpret_cast<bool (*)()>(GetProcAddress(module, "ExitDll"));
    auto getFactory = reinterpret_cast<v3_plugin_factory** (*)()>(GetProcAddress(module, "GetPluginFactory"));
    check(initDll != nullptr && exitDll != nullptr && getFactory != nullptr, "InitDll, ExitDll and GetPluginFactory exported");
    if (initDll == nullptr || getFactory == nullptr) return 1;
    check(initDll(), "InitDll");
    v3_plugin_factory** factory = getFactory();
    check(factory != nullptr, "GetPluginFactory");
    if (factory == nullptr) return 1;
    v3_class_info audioClass{};
    checkClass(factory, audioClass);

    Plugin plugin;
    check(v3_cpp_obj(factory)->create_instance(factory, audioClass.class_id, v3_component_iid,
                                                reinterpret_cast<void**>(&plugin.component)) == V3_OK &&
              plugin.component != nullptr,
          "createInstance(IComponent)");
    if (plugin.component != nullptr) {
        check(v3_cpp_obj_initialize(plugin.component, nullptr) == V3_OK, "initialize");
        v3_cpp_obj_query_interface(plugin.component, v3_audio_processor_iid, &plugin.processor);
        v3_cpp_obj_query_interface(plugin.component, v3_edit_controller_iid, &plugin.controller);
        check(plugin.processor != nullptr && plugin.controller != nullptr, "audio processor and edit controller");
        checkBuses(plugin.component);
        if (plugin.controller != nullptr) checkParameters(plugin.controller);
        if (plugin.processor != nullptr) checkStateAndPlay(plugin);
        if (plugin.processor != nullptr) v3_cpp_obj_unref(plugin.processor);
        if (plugin.controller != nullptr) v3_cpp_obj_unref(plugin.controller);
        v3_cpp_obj_terminate(plugin.component);
        v3_cpp_obj_unref(plugin.component);
    }
    v3_cpp_obj_unref(factory);
    check(exitDll(), "ExitDll");
    FreeLibrary(module);
    std::printf("%s\n", failures() == 0 ? "vst3: all checks passed" : "vst3: checks failed");
    return failures() == 0 ? 0 : 1;
}
