// Loads the VST3 build the way a host does and checks its factory presets: the program list of
// the unit information and the program-change parameter (sixteen names in order), a program
// chosen between two blocks (the states, parameters and sounds after it are the preset's, and
// the next block plays it as the plug-in core given the preset's states does), and the program saved with
// the state and reported again after a reload.
// usage: vst3_program_test path/to/Tolvane.vst3
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine/parameters.hpp"
#include "plugin/factory_programs.hpp"
#include "plugin/plugin_core.hpp"
#include "plugin/patch_settings.hpp"
#include "sounds/base64.hpp"
#include "travesty/audio_processor.h"
#include "travesty/bstream.h"
#include "travesty/component.h"
#include "travesty/edit_controller.h"
#include "travesty/events.h"
#include "travesty/factory.h"
#include "travesty/unit.h"
#include "vst3_host_objects.hpp"

namespace {

using namespace tolvane::testhost;
using tolvane::Json;

constexpr double RATE = 48000.0;
constexpr int32_t BLOCK = 512;

int failures = 0;
void check(bool ok, const std::string& what) {
    std::printf("  %s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    if (!ok) ++failures;
}

std::string utf8(const int16_t* text) {
    std::string out;
    for (int i = 0; i < 128 && text[i] != 0; ++i) out += static_cast<char>(text[i] < 128 ? text[i] : '?');
    return out;
}

struct BStreamInterface : v3_funknown {
    v3_bstream stream;
};

// A growing memory stream, as hosts hand to get_state and set_state.
class MemoryStream : public BStreamInterface {
public:
    MemoryStream() {
        query_interface = [](void* self, const v3_tuid iid, void** iface) -> v3_result {
            if (v3_tuid_match(iid, v3_funknown_iid) || v3_tuid_match(iid, v3_bstream_iid)) {
                *iface = self;
                return V3_OK;
            }
            *iface = nullptr;
            return V3_NO_INTERFACE;
        };
        ref = [](void*) -> uint32_t { return 1; };
        unref = [](void*) -> uint32_t { return 1; };
        stream.read = [](void* self, void* buffer, int32_t size, int32_t* done) -> v3_result {
            MemoryStream* s = *static_cast<MemoryStream**>(self);
            const auto n = static_cast<int32_t>(std::min<std::size_t>(static_cast<std::size_t>(size), s->data.size() - s->at));
            std::memcpy(buffer, s->data.data() + s->at, static_cast<std::size_t>(n));
            s->at += static_cast<std::size_t>(n);
            if (done != nullptr) *done = n;
            return V3_OK;
        };
        stream.write = [](void* self, void* buffer, int32_t size, int32_t* done) -> v3_result {
            MemoryStream* s = *static_cast<MemoryStream**>(self);
            s->data.append(static_cast<const char*>(buffer), static_cast<std::size_t>(size));
            if (done != nullptr) *done = size;
            return V3_OK;
        };
        stream.seek = [](void* self, int64_t pos, int32_t, int64_t* result) -> v3_result {
            MemoryStream* s = *static_cast<MemoryStream**>(self);
            s->at = static_cast<std::size_t>(std::max<int64_t>(0, pos));
            if (result != nullptr) *result = pos;
            return V3_OK;
        };
        stream.tell = [](void* self, int64_t* pos) -> v3_result {
            *pos = static_cast<int64_t>((*static_cast<MemoryStream**>(self))->at);
            return V3_OK;
        };
    }
    v3_bstream** handle() { return reinterpret_cast<v3_bstream**>(&self_); }
    std::string data;
    std::size_t at = 0;

private:
    MemoryStream* self_ = this;
};

struct Plugin {
    v3_component** component = nullptr;
    v3_audio_processor** processor = nullptr;
    v3_edit_controller** controller = nullptr;
};

bool loadPlugin(const std::string& bundle, HostApplication& host, ComponentHandler& handler, Plugin& plugin) {
    std::string name = bundle;
    while (!name.empty() && name.back() == '/') name.pop_back();
    name = name.substr(name.rfind('/') + 1);
    name = name.substr(0, name.rfind('.'));
    const std::string binary = bundle + "/Contents/x86_64-linux/" + name + ".so";
    void* library = dlopen(binary.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "cannot load %s: %s\n", binary.c_str(), dlerror());
        return false;
    }
    if (auto entry = reinterpret_cast<bool (*)(void*)>(dlsym(library, "ModuleEntry")); entry != nullptr) entry(library);
    auto getFactory = reinterpret_cast<v3_plugin_factory** (*)()>(dlsym(library, "GetPluginFactory"));
    if (getFactory == nullptr) return false;
    v3_plugin_factory** factory = getFactory();
    v3_class_info info{};
    for (int32_t i = 0, n = v3_cpp_obj(factory)->num_classes(factory); i < n; ++i) {
        v3_cpp_obj(factory)->get_class_info(factory, i, &info);
        if (std::strcmp(info.category, "Audio Module Class") == 0) break;
    }
    if (v3_cpp_obj(factory)->create_instance(factory, info.class_id, v3_component_iid,
                                             reinterpret_cast<void**>(&plugin.component)) != V3_OK)
        return false;
    v3_cpp_obj_initialize(plugin.component, host.handle());
    v3_cpp_obj_query_interface(plugin.component, v3_audio_processor_iid, &plugin.processor);
    v3_cpp_obj_query_interface(plugin.component, v3_edit_controller_iid, &plugin.controller);
    if (plugin.processor == nullptr || plugin.controller == nullptr) return false;
    v3_cpp_obj(plugin.controller)->set_component_handler(plugin.controller, handler.handle());
    for (int direction : {V3_INPUT, V3_OUTPUT})
        for (int32_t bus = 0; bus < v3_cpp_obj(plugin.component)->get_bus_count(plugin.component, V3_AUDIO, direction); ++bus)
            v3_cpp_obj(plugin.component)->activate_bus(plugin.component, V3_AUDIO, direction, bus, true);
    v3_cpp_obj(plugin.component)->activate_bus(plugin.component, V3_EVENT, V3_INPUT, 0, true);
    v3_cpp_obj(plugin.component)->set_active(plugin.component, true);
    v3_process_setup setup{V3_REALTIME, V3_SAMPLE_32, BLOCK, RATE};
    v3_cpp_obj(plugin.processor)->setup_processing(plugin.processor, &setup);
    v3_cpp_obj(plugin.processor)->set_processing(plugin.processor, true);
    return true;
}

// Runs blocks at 120 bpm; a note on 60 at velocity 1 starts the first block when asked.
class Blocks {
public:
    explicit Blocks(v3_audio_processor** processor) : processor_(processor) {}
    std::vector<float> play(int count, bool noteFirst) {
        std::vector<float> inL(BLOCK), inR(BLOCK), outL(BLOCK), outR(BLOCK), left;
        float* ins[2] = {inL.data(), inR.data()};
        float* outs[2] = {outL.data(), outR.data()};
        v3_audio_bus_buffers in{}, out{};
        in.num_channels = 2;
        in.channel_buffers_32 = ins;
        out.num_channels = 2;
        out.channel_buffers_32 = outs;
        v3_process_context context{};
        context.state = V3_PROCESS_CTX_TEMPO_VALID | V3_PROCESS_CTX_PROJECT_TIME_VALID | V3_PROCESS_CTX_TIME_SIG_VALID;
        context.sample_rate = RATE;
        context.bpm = 120.0;
        context.time_sig_numerator = context.time_sig_denom = 4;
        DroppedParameterChanges outputParameters;
        for (int b = 0; b < count; ++b) {
            events_.events.clear();
            if (noteFirst && b == 0) {
                v3_event note{};
                note.type = V3_EVENT_NOTE_ON;
                note.note_on.pitch = 60;
                note.note_on.velocity = 1.0f;
                note.note_on.note_id = -1;
                events_.events.push_back(note);
            }
            v3_process_data data{};
            data.process_mode = V3_REALTIME;
            data.symbolic_sample_size = V3_SAMPLE_32;
            data.nframes = BLOCK;
            data.num_input_buses = 1;
            data.num_output_buses = 1;
            data.inputs = &in;
            data.outputs = &out;
            data.input_events = events_.handle();
            data.output_params = outputParameters.handle();
            data.ctx = &context;
            context.project_time_in_samples = time_;
            v3_cpp_obj(processor_)->process(processor_, &data);
            time_ += BLOCK;
            left.insert(left.end(), outL.begin(), outL.end());
        }
        return left;
    }

private:
    v3_audio_processor** processor_;
    EventList events_;
    int64_t time_ = 0;
};

// The framework's state stream: NUL-separated keys and values; the program, then the states.
std::map<std::string, std::string> statesOf(const std::string& stream) {
    std::map<std::string, std::string> out;
    std::vector<std::string> parts;
    std::size_t at = 0;
    const std::size_t end = stream.find('\xfe');
    while (end != std::string::npos && at < end) {
        const std::size_t nul = std::min(stream.find('\0', at), end);
        parts.push_back(stream.substr(at, nul - at));
        at = nul + 1;
    }
    bool inStates = false;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (parts[i] == "__dpf_state_begin__") inStates = true;
        else if (parts[i] == "__dpf_state_end__") inStates = false;
        else if ((inStates || parts[i] == "__dpf_program__") && i + 1 < parts.size()) {
            out[parts[i]] = parts[i + 1];
            ++i;
        }
    }
    return out;
}

std::map<std::string, std::string> savedStates(const Plugin& plugin) {
    MemoryStream stream;
    v3_cpp_obj(plugin.component)->get_state(plugin.component, stream.handle());
    return statesOf(stream.data);
}

Json presetsFile() {
    std::ifstream file(std::string(TOLVANE_SOURCE_DIR) + "/presets/factory-presets.json");
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return Json::parse(text, nullptr, false);
}

int32_t programParameter(const Plugin& plugin, v3_param_info& found) {
    for (int32_t i = 0, n = v3_cpp_obj(plugin.controller)->get_parameter_count(plugin.controller); i < n; ++i) {
        v3_param_info info{};
        v3_cpp_obj(plugin.controller)->get_parameter_info(plugin.controller, i, &info);
        if (info.flags & V3_PARAM_PROGRAM_CHANGE) {
            found = info;
            return static_cast<int32_t>(info.param_id);
        }
    }
    return -1;
}

uint32_t parameterId(const Plugin& plugin, const char* title) {
    for (int32_t i = 0, n = v3_cpp_obj(plugin.controller)->get_parameter_count(plugin.controller); i < n; ++i) {
        v3_param_info info{};
        v3_cpp_obj(plugin.controller)->get_parameter_info(plugin.controller, i, &info);
        if (utf8(info.title) == title) return info.param_id;
    }
    return UINT32_MAX;
}

void checkProgramList(const Plugin& plugin, const Json& presets) {
    v3_unit_information** units = nullptr;
    v3_cpp_obj_query_interface(plugin.controller, v3_unit_information_iid, &units);
    check(units != nullptr, "the edit controller gives the unit information");
    if (units == nullptr) return;
    v3_unit_info unit{};
    check(v3_cpp_obj(units)->get_unit_count(units) == 1 && v3_cpp_obj(units)->get_unit_info(units, 0, &unit) == V3_OK &&
              unit.id == 0 && unit.parent_unit_id == -1,
          "one root unit");
    v3_program_list_info list{};
    const bool listed = v3_cpp_obj(units)->get_program_list_count(units) == 1 &&
                        v3_cpp_obj(units)->get_program_list_info(units, 0, &list) == V3_OK;
    check(listed && list.id == unit.program_list_id && list.programCount == 16,
          "the root unit's program list holds 16 programs (got " + std::to_string(list.programCount) + ")");
    std::string names, expected;
    for (int32_t i = 0; i < list.programCount; ++i) {
        v3_str_128 name{};
        v3_cpp_obj(units)->get_program_name(units, list.id, i, name);
        names += utf8(name) + "|";
    }
    for (const Json& preset : presets["presets"]) expected += preset["name"].get<std::string>() + "|";
    check(names == expected, "program names in the presets' order: " + names);
    v3_str_128 none{};
    check(v3_cpp_obj(units)->get_program_name(units, list.id, 16, none) != V3_OK, "no program 16");
    v3_cpp_obj_unref(units);

    v3_param_info info{};
    const int32_t id = programParameter(plugin, info);
    check(id >= 0 && info.step_count == 15 && (info.flags & V3_PARAM_IS_LIST), "a program-change list parameter of 16 steps");
    std::string shown;
    for (int i = 0; id >= 0 && i < 16; ++i) {
        v3_str_128 text{};
        v3_cpp_obj(plugin.controller)->get_parameter_string_for_value(plugin.controller, static_cast<uint32_t>(id), i / 15.0, text);
        shown += utf8(text) + "|";
    }
    check(shown == expected, "the program parameter shows the same names");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: vst3_program_test path/to/Tolvane.vst3\n");
        return 2;
    }
    const Json presets = presetsFile();
    if (presets.is_discarded()) return 2;
    HostApplication host;
    ComponentHandler handler;
    Plugin plugin;
    if (!loadPlugin(argv[1], host, handler, plugin)) {
        std::fprintf(stderr, "the VST3 did not load\n");
        return 1;
    }
    checkProgramList(plugin, presets);

    // a program chosen between two blocks: "Two Voices" (program 1)
    v3_param_info info{};
    const int32_t programId = programParameter(plugin, info);
    Blocks blocks(plugin.processor);
    const std::vector<float> before = blocks.play(4, false);
    check(*std::max_element(before.begin(), before.end()) == 0.0f, "silent before the program: no sound yet");
    v3_cpp_obj(plugin.controller)->set_parameter_normalised(plugin.controller, static_cast<uint32_t>(programId), 1.0 / 15.0);

    const Json& preset = presets["presets"][1];
    auto states = savedStates(plugin);
    check(states["__dpf_program__"] == "1", "the program is saved with the state");
    check(tolvane::base64DecodeText(states["settings"]) == tolvane::patchSettingsText(preset["patch"]),
          "the settings state is the preset's settings text");
    const Json record = Json::parse(tolvane::base64DecodeText(states["patch"]), nullptr, false);
    check(!record.is_discarded() && record["patch"] == preset["patch"] && record["presetName"] == "Two Voices" &&
              record["edited"] == false,
          "the patch state holds the preset's patch and name");
    check(states["source0"].rfind("sound-preset-feel-the-sunrise\n", 0) == 0 &&
              states["source1"].rfind("sound-preset-we-are-the-dreamers\n", 0) == 0 && states["source2"].empty(),
          "the built-in sounds are in sources A and B, C is empty");
    const auto host_values = tolvane::patchHostValues(preset["patch"]);
    bool parametersMatch = true;
    for (uint32_t p = 0; p < 10; ++p) {
        const uint32_t id = parameterId(plugin, tolvane::PARAMS[p].name);
        const double normalised = v3_cpp_obj(plugin.controller)->get_parameter_normalised(plugin.controller, id);
        const double plain = v3_cpp_obj(plugin.controller)->normalised_parameter_to_plain(plugin.controller, id, normalised);
        parametersMatch = parametersMatch && std::fabs(plain - host_values[p]) < 1e-4;
    }
    check(parametersMatch, "the ten parameters are the preset's (Play Mode: Ping-pong)");

    // the next block plays the preset as the plug-in core given its states does
    const int count = 94;  // about one second
    const std::vector<float> live = blocks.play(count, true);
    // the reference: the plug-in core given the preset's settings, sounds and parameters as states
    tolvane::PluginCore reference(RATE);
    reference.setStateValue("settings", tolvane::base64Encode(tolvane::patchSettingsText(preset["patch"])).c_str());
    reference.setSourceSound(0, tolvane::builtInSound("sound-preset-feel-the-sunrise"));
    reference.setSourceSound(1, tolvane::builtInSound("sound-preset-we-are-the-dreamers"));
    for (uint32_t p = 0; p < 10; ++p) reference.setParameterValue(p, host_values[p]);
    std::vector<float> expected, scratch(BLOCK * 3);
    const uint8_t noteOn[3] = {0x90, 60, 127};
    for (int b = 0; b < count; ++b) {
        reference.beginBlock(120.0, true, true, BLOCK);
        if (b == 0) reference.addMidiMessage(0, 3, noteOn, BLOCK);
        std::vector<float> left(BLOCK);
        reference.finishBlock(scratch.data(), scratch.data() + BLOCK, left.data(), scratch.data() + 2 * BLOCK, BLOCK);
        expected.insert(expected.end(), left.begin(), left.end());
    }
    double peak = 0.0, difference = 0.0;
    for (std::size_t i = 0; i < live.size() && i < expected.size(); ++i) {
        peak = std::max(peak, std::fabs(static_cast<double>(expected[i])));
        difference = std::max(difference, std::fabs(static_cast<double>(expected[i] - live[i])));
    }
    check(expected.size() == live.size() && peak > 0.05 && difference < 1e-6,
          "the first block after the change plays the preset as the core given its states (peak " + std::to_string(peak) +
              ", largest difference " + std::to_string(difference) + ")");

    // a fresh instance given the saved state reports the program again
    MemoryStream saved;
    v3_cpp_obj(plugin.component)->get_state(plugin.component, saved.handle());
    Plugin second;
    HostApplication host2;
    ComponentHandler handler2;
    if (loadPlugin(argv[1], host2, handler2, second)) {
        saved.at = 0;
        v3_cpp_obj(second.component)->set_state(second.component, saved.handle());
        saved.at = 0;
        v3_cpp_obj(second.controller)->set_component_state(second.controller, saved.handle());
        v3_param_info info2{};
        const int32_t id2 = programParameter(second, info2);
        const double value = v3_cpp_obj(second.controller)->get_parameter_normalised(second.controller, static_cast<uint32_t>(id2));
        check(std::fabs(value - 1.0 / 15.0) < 1e-6, "after a reload the program parameter reports program 1");
        check(savedStates(second) == savedStates(plugin), "after a reload the states are the same");
    } else {
        check(false, "a second instance loads");
    }
    std::printf("%s\n", failures == 0 ? "vst3 programs: all passed" : "vst3 programs: FAILED");
    return failures == 0 ? 0 : 1;
}
