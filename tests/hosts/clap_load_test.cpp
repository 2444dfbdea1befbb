// Loads the CLAP build the way a host does and checks what a host relies on: the entry and
// factory, the descriptor, parameters and ports, a state round trip, and a note that plays the
// restored sounds from the first to the second over the transition at the host's tempo.
// usage: clap_load_test path/to/Tolvane.clap [--partial-writes]
//   --partial-writes: the state is saved through a stream that takes at most 1000 bytes per call
//   (CLAP lets a stream write less than asked).
#include <dlfcn.h>

#include <clap/entry.h>
#include <clap/events.h>
#include <clap/ext/audio-ports.h>
#include <clap/ext/gui.h>
#include <clap/ext/timer-support.h>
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
#include <map>
#include <string>
#include <vector>

namespace {

int failures = 0;
// A failed check is counted but does not stop the run, so a caller must still guard a null pointer
// itself after checking it. main turns a count above zero into exit code 1.
void check(bool ok, const std::string& what) {
    std::printf("  %s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    if (!ok) ++failures;
}

constexpr double RATE = 48000.0;
constexpr double BPM = 150.0;
constexpr double PI = 3.14159265358979323846;

// Each three bytes become four characters; a last group of n bytes gives n + 1 characters and is
// filled up with '='. For the single byte "A" (0x41) v is 0x410000, whose top two six-bit groups
// are both 16, so the result is "QQ==".
std::string base64(const std::string& bytes) {
    static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t n = std::min<size_t>(3, bytes.size() - i);
        uint32_t v = 0;
        // The cast to uint8_t keeps a byte above 0x7F from being sign-extended over the bits
        // collected before it. Places past the end count as zero.
        for (size_t k = 0; k < 3; ++k) v = (v << 8) | (k < n ? uint8_t(bytes[i + k]) : 0u);
        for (size_t k = 0; k < 4; ++k) out += k <= n ? abc[(v >> (18 - 6 * k)) & 63] : '=';
    }
    return out;
}

// A mono sine of one second as the plug-in's sound state text (little-endian floats).
std::string sineSound(const char* id, double freq) {
    // One second gives 48000 floats, 192000 bytes and so 256000 base64 characters without padding.
    // The bytes keep the machine's own order, so the text is little-endian only when the test runs
    // on such a machine.
    std::string bytes;
    for (int i = 0; i < int(RATE); ++i) {
        const float x = float(0.5 * std::sin(2.0 * PI * freq * i / RATE));
        char b[4];
        std::memcpy(b, &x, 4);
        bytes.append(b, 4);
    }
    // The 48000 in the text has to agree with RATE, at which the samples were computed.
    return std::string(id) + "\n" + base64(id) + "\n48000\n1\n" + base64(bytes) + "\n";
}

// The values are base64, or plain ids, digits and line ends, so none holds the NUL or 0xFE byte
// that the stream uses as a mark. The two sounds lie an octave apart so that tonePower can tell
// them apart in the output.
std::map<std::string, std::string> testStates() {
    return {{"patch", base64("{\"presetName\":\"clap\"}")},
            {"settings", base64("param playMode 2\nparam keysTranspose 0\nsource 0 1 1 1 0\nsource 0 1 1 1 0\n"
                                "transition 2 0 0 1")},
            {"source0", sineSound("file-sine-440", 440.0)},
            {"source1", sineSound("file-sine-880", 880.0)}};
}

// The framework's state stream: NUL-separated keys and values, ended by 0xFE.
std::string stateStream(const std::map<std::string, std::string>& states) {
    // The NUL is added as a char because a literal with a NUL inside would be cut there when
    // turned into a string. The map hands out its keys sorted: patch, settings, source0, source1.
    std::string s = std::string("__dpf_state_begin__") + '\0';
    for (const auto& [key, value] : states) s += key + '\0' + value + '\0';
    return s + "__dpf_state_end__" + '\0' + '\xfe' + '\0';
}

// Cuts the text before the 0xFE at each NUL, then pairs up the parts between the two state marks
// and ignores those outside them. For begin, "patch", "x", end it stores patch = x at index 1 and
// steps over the value to index 3.
std::map<std::string, std::string> parseStates(const std::string& stream) {
    std::map<std::string, std::string> out;
    std::vector<std::string> parts;
    size_t at = 0;
    const size_t end = stream.find('\xfe');
    if (end == std::string::npos) return out;  // no terminator: a broken stream
    while (at < end) {
        // A last part without a NUL of its own ends at the end mark: min brings a later find, or
        // npos, back to it.
        const size_t nul = std::min(stream.find('\0', at), end);
        parts.push_back(stream.substr(at, nul - at));
        at = nul + 1;
    }
    bool inStates = false;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (parts[i] == "__dpf_state_begin__") inStates = true;
        else if (parts[i] == "__dpf_state_end__") inStates = false;
        else if (inStates && i + 1 < parts.size()) { out[parts[i]] = parts[i + 1]; ++i; }
    }
    return out;
}

struct ReadStream { std::string data; size_t at = 0; };
// Hands over what is asked for or what is left. At the end that is 0, which CLAP takes as the end
// of the stream; at never passes the size, so the subtraction cannot wrap.
int64_t readStream(const clap_istream_t* s, void* buffer, uint64_t size) {
    auto* r = static_cast<ReadStream*>(s->ctx);
    const size_t n = std::min<size_t>(size, r->data.size() - r->at);
    std::memcpy(buffer, r->data.data() + r->at, n);
    r->at += n;
    return int64_t(n);
}
struct WriteStream { std::string data; uint64_t maxPerCall; };
// Returns the number of bytes taken, from which the plug-in has to go on. With a limit of 1000, a
// text of 2500 bytes needs three calls of 1000, 1000 and 500.
int64_t writeStream(const clap_ostream_t* s, const void* buffer, uint64_t size) {
    auto* w = static_cast<WriteStream*>(s->ctx);
    const uint64_t n = std::min(size, w->maxPerCall);
    w->data.append(static_cast<const char*>(buffer), n);
    return int64_t(n);
}

// The pointers are borrowed: an event must outlive the process calls that see it. The index given
// to eventAt has to be below eventCount.
struct Events { std::vector<const clap_event_header_t*> list; };
uint32_t eventCount(const clap_input_events_t* e) { return uint32_t(static_cast<Events*>(e->ctx)->list.size()); }
const clap_event_header_t* eventAt(const clap_input_events_t* e, uint32_t i) {
    return static_cast<Events*>(e->ctx)->list[i];
}
bool dropEvent(const clap_output_events_t*, const clap_event_header_t*) { return true; }

// Serves the restart, process and callback requests alike; the test keeps to its own fixed order
// of calls.
void noRequest(const clap_host_t*) {}

// The host's window and timer services, enough for an editor that is made but not yet given a
// parent window (nothing is shown).
void noHints(const clap_host_t*) {}
bool refuseResize(const clap_host_t*, uint32_t, uint32_t) { return false; }
bool noShow(const clap_host_t*) { return false; }
void noClosed(const clap_host_t*, bool) {}
// The order is that of clap_host_gui_t: hints changed, resize, show, hide, closed. noShow answers
// both show and hide.
const clap_host_gui_t hostGui{noHints, refuseResize, noShow, noShow, noClosed};
// No timer ever fires here, so one fixed id will do.
bool registerTimer(const clap_host_t*, uint32_t, clap_id* id) { *id = 1; return true; }
bool unregisterTimer(const clap_host_t*, clap_id) { return true; }
const clap_host_timer_support_t hostTimers{registerTimer, unregisterTimer};

// Null tells the plug-in that the host lacks an extension. Both tables live as long as the
// program, so the plug-in may keep the pointers.
const void* hostExtension(const clap_host_t*, const char* id) {
    if (std::strcmp(id, CLAP_EXT_GUI) == 0) return &hostGui;
    if (std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0) return &hostTimers;
    return nullptr;
}

// Goertzel filter: the squared magnitude of one frequency without a full transform. It grows with
// the length of the range, so only powers over the same range can be compared. A range past the
// data is cut off, and an empty one gives 0.
double tonePower(const std::vector<float>& x, size_t from, size_t to, double freq) {
    const double c = 2.0 * std::cos(2.0 * PI * freq / RATE);
    double s1 = 0, s2 = 0;
    for (size_t i = from; i < to && i < x.size(); ++i) {
        const double s0 = x[i] + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - c * s1 * s2;
}

// Plays one held key for `seconds` at BPM and returns the left output.
std::vector<float> playNote(const clap_plugin_t* plugin, double seconds) {
    // Must not exceed the largest block that checkStateAndPlay gives to activate.
    constexpr uint32_t BLOCK = 512;
    std::vector<float> inL(BLOCK, 0.f), inR(BLOCK, 0.f), outL(BLOCK), outR(BLOCK), left;
    float* ins[2] = {inL.data(), inR.data()};
    float* outs[2] = {outL.data(), outR.data()};
    clap_audio_buffer_t in{ins, nullptr, 2, 0, 0}, out{outs, nullptr, 2, 0, 0};
    clap_event_note_t note{{sizeof(clap_event_note_t), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_NOTE_ON, 0},
                           -1, 0, 0, 60, 1.0};
    clap_event_transport_t transport{};
    transport.header = {sizeof(transport), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
    // Only the tempo and the playing state are marked as valid; the plug-in gets no beat position
    // or time signature.
    transport.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_IS_PLAYING;
    transport.tempo = BPM;
    Events events;
    events.list.push_back(&note.header);
    clap_input_events_t inEvents{&events, eventCount, eventAt};
    clap_output_events_t outEvents{nullptr, dropEvent};
    // Rounds down to whole blocks: 4 s are 192000 frames, exactly 375 blocks.
    const int blocks = int(seconds * RATE / BLOCK);
    for (int b = 0; b < blocks; ++b) {
        clap_process_t p{int64_t(b) * BLOCK, BLOCK, &transport, &in, &out, 1, 1, &inEvents, &outEvents};
        plugin->process(plugin, &p);
        // The note-on goes out with the first block only. Left in the list it would strike the key
        // again in each block; with no note-off the key stays held.
        events.list.clear();
        left.insert(left.end(), outL.begin(), outL.end());
    }
    return left;
}

void checkDescription(const clap_plugin_t* plugin) {
    const auto* params = static_cast<const clap_plugin_params_t*>(plugin->get_extension(plugin, CLAP_EXT_PARAMS));
    check(params != nullptr && params->count(plugin) == 10, "ten parameters");
    struct Row { const char* name; double min, max, def; };
    const Row rows[10] = {{"Morph", 0, 1, 0},      {"Timing", 0, 1, 0},      {"Play Mode", 0, 2, 0},
                          {"Length Unit", 0, 1, 0}, {"Keys transpose", 0, 1, 1}, {"Attack", 1, 2000, 5},
                          {"Release", 5, 4000, 250}, {"Mix", 0, 1, 1},        {"Width", 0, 2, 1},
                          {"Output", -24, 6, 0}};
    // Bounded by both counts, so a plug-in with more than ten parameters fails the count check but
    // does not read past rows.
    for (uint32_t i = 0; params != nullptr && i < params->count(plugin) && i < 10; ++i) {
        clap_param_info_t info{};
        const bool got = params->get_info(plugin, i, &info);
        const Row& r = rows[i];
        check(got && std::strcmp(info.name, r.name) == 0 && info.min_value == r.min && info.max_value == r.max &&
                  info.default_value == r.def && (info.flags & CLAP_PARAM_IS_AUTOMATABLE),
              std::string("parameter ") + std::to_string(i) + " " + r.name + " (got " + info.name + ")");
    }
    const auto* ports = static_cast<const clap_plugin_audio_ports_t*>(plugin->get_extension(plugin, CLAP_EXT_AUDIO_PORTS));
    uint32_t inChannels = 0, outChannels = 0;
    // Direction 0 is the input: dir == 0 is passed as CLAP's is_input flag.
    for (int dir = 0; ports != nullptr && dir < 2; ++dir)
        for (uint32_t i = 0; i < ports->count(plugin, dir == 0); ++i) {
            clap_audio_port_info_t info{};
            if (ports->get(plugin, i, dir == 0, &info)) (dir == 0 ? inChannels : outChannels) += info.channel_count;
        }
    check(inChannels == 2 && outChannels == 2, "a stereo input (sidechain) and a stereo output");
    const auto* notes = static_cast<const clap_plugin_note_ports_t*>(plugin->get_extension(plugin, CLAP_EXT_NOTE_PORTS));
    check(notes != nullptr && notes->count(plugin, true) == 1, "one note input");
}

// Hosts ask whether the editor can be resized right after making it, before they give it a parent
// window; a host told "no" then would keep the editor at one size for good.
void checkEditorResizableBeforeParent(const clap_plugin_t* plugin) {
    const auto* gui = static_cast<const clap_plugin_gui_t*>(plugin->get_extension(plugin, CLAP_EXT_GUI));
    check(gui != nullptr && gui->is_api_supported(plugin, CLAP_WINDOW_API_X11, false), "an embedded X11 editor");
    if (gui == nullptr || !gui->create(plugin, CLAP_WINDOW_API_X11, false)) {
        check(false, "the editor is made");
        return;
    }
    clap_gui_resize_hints_t hints{};
    // adjust_size may change both numbers in place, so they are compared with the proposal
    // afterwards.
    uint32_t width = 800, height = 600;
    check(gui->can_resize(plugin), "resizable before it has a parent");
    check(gui->get_resize_hints(plugin, &hints) && hints.can_resize_horizontally && hints.can_resize_vertically &&
              !hints.preserve_aspect_ratio,
          "resize hints before it has a parent: both ways, any aspect");
    check(gui->adjust_size(plugin, &width, &height) && width == 800 && height == 600,
          "a size the host proposes before the parent is taken as it is");
    gui->destroy(plugin);
}

void checkStateAndPlay(const clap_plugin_t* plugin, bool partialWrites) {
    const auto* state = static_cast<const clap_plugin_state_t*>(plugin->get_extension(plugin, CLAP_EXT_STATE));
    check(state != nullptr, "state extension");
    if (state == nullptr) return;
    const auto states = testStates();
    ReadStream in{stateStream(states)};
    clap_istream_t istream{&in, readStream};
    check(state->load(plugin, &istream), "state loads");
    WriteStream out{{}, partialWrites ? 1000u : UINT64_MAX};
    clap_ostream_t ostream{&out, writeStream};
    check(state->save(plugin, &ostream), "state saves");
    const auto saved = parseStates(out.data);
    // count comes before at, which would throw for a key the plug-in left out.
    for (const auto& [key, value] : states)
        check(saved.count(key) && saved.at(key) == value, "state \"" + key + "\" saved byte for byte");
    if (partialWrites) return;

    // CLAP wants this order: activate, start_processing, process, then stop_processing and
    // deactivate.
    check(plugin->activate(plugin, RATE, 1, 512) && plugin->start_processing(plugin), "activates");
    const std::vector<float> left = playNote(plugin, 4.0);
    plugin->stop_processing(plugin);
    plugin->deactivate(plugin);
    float peak = 0.f;
    bool finite = true;
    // A NaN compares false in std::max and so leaves peak as it was; finite is what catches it.
    for (float x : left) { peak = std::max(peak, std::fabs(x)); finite = finite && std::isfinite(x); }
    check(finite && peak > 0.01f, "a held note sounds (peak " + std::to_string(peak) + ")");
    // two bars at 150 bpm last 3.2 s: the first sound at the start, the second at the end
    const auto share = [&](double t0, double t1) {
        // Each window used below holds whole cycles of both tones, so neither leaks into the
        // other: 0.1 to 0.4 s has 132 cycles of 440 Hz and 264 of 880 Hz.
        const double lo = tonePower(left, size_t(t0 * RATE), size_t(t1 * RATE), 440.0);
        const double hi = tonePower(left, size_t(t0 * RATE), size_t(t1 * RATE), 880.0);
        // The small term keeps silence from dividing zero by zero.
        return hi / (lo + hi + 1e-12);
    };
    check(share(0.1, 0.4) < 0.1, "440 Hz at the start (880 Hz share " + std::to_string(share(0.1, 0.4)) + ")");
    // The 3.2 s are 8 beats of 60 / 150 = 0.4 s. The window starts 0.2 s after them and ends
    // within the 4 s played.
    check(share(3.4, 3.9) > 0.9, "880 Hz after two bars (880 Hz share " + std::to_string(share(3.4, 3.9)) + ")");
}

}  // namespace

// Exit codes: 0 when all checks pass, 1 when one fails, 2 for a missing path.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s Tolvane.clap [--partial-writes]\n", argv[0]);
        return 2;
    }
    const bool partialWrites = argc > 2 && std::strcmp(argv[2], "--partial-writes") == 0;
    // RTLD_NOW resolves all functions at once, so a missing symbol fails here and not in the
    // middle of a later check.
    void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    check(module != nullptr, std::string("dlopen ") + (module ? "" : dlerror()));
    if (module == nullptr) return 1;
    const auto* entry = static_cast<const clap_plugin_entry_t*>(dlsym(module, "clap_entry"));
    check(entry != nullptr && entry->init(argv[1]), "clap_entry init");
    if (entry == nullptr) return 1;
    const auto* factory = static_cast<const clap_plugin_factory_t*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
    check(factory != nullptr && factory->get_plugin_count(factory) == 1, "factory with one plug-in");
    const clap_plugin_descriptor_t* desc = factory ? factory->get_plugin_descriptor(factory, 0) : nullptr;
    bool instrument = false;
    // The feature list ends with a null pointer. Without a descriptor f starts as null and the
    // loop does not run.
    for (const char* const* f = desc ? desc->features : nullptr; f && *f; ++f) instrument |= std::strcmp(*f, "instrument") == 0;
    check(desc && std::strcmp(desc->id, "com.quendal.tolvane") == 0 && std::strcmp(desc->name, "Tolvane") == 0 &&
              std::strcmp(desc->vendor, "Quendal") == 0 && instrument,
          "descriptor com.quendal.tolvane, Tolvane, Quendal, instrument");
    // the framework leaves the version text empty; shown, not required
    if (desc) std::printf("  note version \"%s\"\n", desc->version ? desc->version : "(null)");
    // The plug-in is handed a pointer to this host, which must therefore outlive it.
    clap_host_t host{CLAP_VERSION, nullptr, "tolvane-clap-test", "Quendal", "", "1", hostExtension,
                     noRequest, noRequest, noRequest};
    const clap_plugin_t* plugin = desc ? factory->create_plugin(factory, &host, desc->id) : nullptr;
    check(plugin != nullptr && plugin->init(plugin), "create and init");
    if (plugin != nullptr) {
        if (!partialWrites) {
            checkDescription(plugin);
            checkEditorResizableBeforeParent(plugin);
        }
        checkStateAndPlay(plugin, partialWrites);
        plugin->destroy(plugin);
    }
    // Only after the plug-in is destroyed, and before dlclose takes away the code that runs here.
    entry->deinit();
    dlclose(module);
    std::printf("%s\n", failures == 0 ? "clap: all checks passed" : "clap: checks failed");
    return failures == 0 ? 0 : 1;
}
