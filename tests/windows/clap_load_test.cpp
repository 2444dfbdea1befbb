// Loads the Windows CLAP module the way a host does: the entry and factory, the descriptor,
// parameters and ports, a round trip of the ten states, and a note that moves from the first
// sound to the second over the transition at the host's tempo.
// usage: clap_load_test Tolvane.clap
#include "platform/windows_api.hpp"

#include <clap/entry.h>
#include <clap/events.h>
#include <clap/ext/audio-ports.h>
#include <clap/ext/note-ports.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/host.h>
#include <clap/plugin-factory.h>
#include <clap/process.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "clap_test_host.hpp"
#include "loader_checks.hpp"

using namespace tolvane::loader;

namespace {

struct ReadStream {
    std::string data;
    std::size_t at = 0;
};
int64_t readStream(const clap_istream_t* s, void* buffer, uint64_t size) {
    auto* r = static_cast<ReadStream*>(s->ctx);
    const std::size_t n = std::min<std::size_t>(size, r->data.size() - r->at);
    std::memcpy(buffer, r->data.data() + r->at, n);
    r->at += n;
    return int64_t(n);
}
int64_t writeStream(const clap_ostream_t* s, const void* buffer, uint64_t size) {
    static_cast<std::string*>(s->ctx)->append(static_cast<const char*>(buffer), size);
    return int64_t(size);
}

struct Events {
    std::vector<const clap_event_header_t*> list;
};
uint32_t eventCount(const clap_input_events_t* e) { return uint32_t(static_cast<Events*>(e->ctx)->list.size()); }
const clap_event_header_t* eventAt(const clap_input_events_t* e, uint32_t i) { return static_cast<Events*>(e->ctx)->list[i]; }
bool dropEvent(const clap_output_events_t*, const clap_event_header_t*) { return true; }

// Plays one held key for `seconds` at BPM and returns the left output.
std::vector<float> playNote(const clap_plugin_t* plugin, double seconds) {
    std::vector<float> inL(BLOCK, 0.f), inR(BLOCK, 0.f), outL(BLOCK), outR(BLOCK), left;
    float* ins[2] = {inL.data(), inR.data()};
    float* outs[2] = {outL.data(), outR.data()};
    clap_audio_buffer_t in{ins, nullptr, 2, 0, 0}, out{outs, nullptr, 2, 0, 0};
    clap_event_note_t note{{sizeof(clap_event_note_t), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_NOTE_ON, 0}, -1, 0, 0, 60, 1.0};
    clap_event_transport_t transport{};
    transport.header = {sizeof(transport), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
    transport.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE | CLAP_TRANSPORT_HAS_TIME_SIGNATURE |
                      CLAP_TRANSPORT_IS_PLAYING;
    transport.tempo = BPM;
    transport.tsig_num = transport.tsig_denom = 4;
    Events events;
    events.list.push_back(&note.header);
    clap_input_events_t inEvents{&events, eventCount, eventAt};
    clap_output_events_t outEvents{nullptr, dropEvent};
    for (int b = 0, blocks = int(seconds * RATE / BLOCK); b < blocks; ++b) {
        const double beats = double(b) * BLOCK / RATE * BPM / 60.0;
        transport.song_pos_beats = clap_beattime(beats * CLAP_BEATTIME_FACTOR);
        transport.bar_start = clap_beattime(std::floor(beats / 4.0) * 4.0 * CLAP_BEATTIME_FACTOR);
        transport.bar_number = int32_t(beats / 4.0);
        clap_process_t p{int64_t(b) * BLOCK, BLOCK, &transport, &in, &out, 1, 1, &inEvents, &outEvents};
        plugin->process(plugin, &p);
        events.list.clear();
        left.insert(left.end(), outL.begin(), outL.end());
    }
    return left;
}

void checkDescription(const clap_plugin_t* plugin) {
    const auto* params = static_cast<const clap_plugin_params_t*>(plugin->get_extension(plugin, CLAP_EXT_PARAMS));
    check(params != nullptr && params->count(plugin) == 10, "ten parameters");
    for (uint32_t i = 0; params != nullptr && i < params->count(plugin) && i < 10; ++i) {
        clap_param_info_t info{};
        const bool got = params->get_info(plugin, i, &info);
        const ParameterRow& r = PARAMETERS[i];
        check(got && std::strcmp(info.name, r.name) == 0 && info.min_value == r.min && info.max_value == r.max &&
                  info.default_value == r.def && (info.flags & CLAP_PARAM_IS_AUTOMATABLE),
              std::string("parameter ") + std::to_string(i) + " " + r.name + " (got " + info.name + ")");
    }
    const auto* ports = static_cast<const clap_plugin_audio_ports_t*>(plugin->get_extension(plugin, CLAP_EXT_AUDIO_PORTS));
    uint32_t inChannels = 0, outChannels = 0;
    for (int dir = 0; ports != nullptr && dir < 2; ++dir)
        for (uint32_t i = 0; i < ports->count(plugin, dir == 0); ++i) {
            clap_audio_port_info_t info{};
            if (ports->get(plugin, i, dir == 0, &info)) (dir == 0 ? inChannels : outChannels) += info.channel_count;
        }
    check(inChannels == 2 && outChannels == 2, "a stereo input (sidechain) and a stereo output");
    const auto* notes = static_cast<const clap_plugin_note_ports_t*>(plugin->get_extension(plugin, CLAP_EXT_NOTE_PORTS));
    check(notes != nullptr && notes->count(plugin, true) == 1, "one note input");
}

void checkStateAndPlay(const clap_plugin_t* plugin) {
    const auto* state = static_cast<const clap_plugin_state_t*>(plugin->get_extension(plugin, CLAP_EXT_STATE));
    check(state != nullptr, "state extension");
    if (state == nullptr) return;
    const auto states = tenStates();
    ReadStream in{stateStream(states)};
    clap_istream_t istream{&in, readStream};
    check(state->load(plugin, &istream), "state loads");
    std::string saved;
    clap_ostream_t ostream{&saved, writeStream};
    check(state->save(plugin, &ostream), "state saves");
    checkStatesRoundTrip(states, parseStates(saved));

    check(plugin->activate(plugin, RATE, 1, BLOCK) && plugin->start_processing(plugin), "activates");
    const std::vector<float> left = playNote(plugin, 4.0);
    plugin->stop_processing(plugin);
    plugin->deactivate(plugin);
    checkNoteMoves(left);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s Tolvane.clap\n", argv[0]);
        return 2;
    }
    {
        LoadedClap clap(argv[1]);
        const clap_plugin_factory_t* factory = clap.factory();
        check(factory != nullptr && factory->get_plugin_count(factory) == 1, "factory with one plug-in");
        const clap_plugin_descriptor_t* desc = clap.descriptor();
        bool instrument = false;
        for (const char* const* f = desc ? desc->features : nullptr; f && *f; ++f)
            instrument |= std::strcmp(*f, "instrument") == 0;
        check(desc && std::strcmp(desc->id, "com.quendal.tolvane") == 0 && std::strcmp(desc->name, "Tolvane") == 0 &&
                  std::strcmp(desc->vendor, "Quendal") == 0 && instrument,
              "descriptor com.quendal.tolvane, Tolvane, Quendal, instrument");
        if (clap.ready()) {
            checkDescription(clap.plugin());
            checkStateAndPlay(clap.plugin());
        }
    }
    std::printf("%s\n", failures() == 0 ? "clap: all checks passed" : "clap: checks failed");
    return failures() == 0 ? 0 : 1;
}
