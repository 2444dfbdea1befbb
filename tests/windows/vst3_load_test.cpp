// Loads the Windows VST3 the way a host does, through its plain C interfaces: the factory and
// its one class with the maker's brand id, the buses, the ten parameters, a round trip of the ten
// states, and a note played through process that moves from the first sound to the second.
// usage: vst3_load_test Tolvane.vst3/Contents/x86_64-win/Tolvane.vst3
#include "platform/windows_api.hpp"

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
#include "vst3_test_host.hpp"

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
    EventList events;
    events.events.push_back(noteOn());
    v3_process_data data{};
    data.process_mode = V3_REALTIME;
    data.symbolic_sample_size = V3_SAMPLE_32;
    data.nframes = BLOCK;
    data.num_input_buses = 1;
    data.num_output_buses = 1;
    data.inputs = &in;
    data.outputs = &out;
    data.input_events = events.handle();
    DroppedChanges dropped;
    data.output_params = dropped.handle();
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

void checkStateAndPlay(LoadedVst3& plugin) {
    const auto states = tenStates();
    plugin.loadStatesAndActivate(states);
    Stream out;
    check(v3_cpp_obj(plugin.component())->get_state(plugin.component(), out.handle()) == V3_OK, "state saves");
    checkStatesRoundTrip(states, parseStates(out.data));
    checkNoteMoves(playNote(plugin.processor(), 4.0));
    plugin.deactivate();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s Tolvane.vst3\n", argv[0]);
        return 2;
    }
    {
        LoadedVst3 plugin(argv[1]);
        if (plugin.factory() != nullptr) {
            v3_class_info audioClass{};
            checkClass(plugin.factory(), audioClass);
        }
        if (plugin.ready()) {
            checkBuses(plugin.component());
            checkParameters(plugin.controller());
            checkStateAndPlay(plugin);
        }
    }
    std::printf("%s\n", failures() == 0 ? "vst3: all checks passed" : "vst3: checks failed");
    return failures() == 0 ? 0 : 1;
}
