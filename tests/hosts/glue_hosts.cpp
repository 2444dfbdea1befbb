/*
 * Plays the host's part for the plug-in in the tests: it opens the CLAP or VST3 module, creates an
 * instance and drives it through one common interface with plain parameter values and raw MIDI
 * bytes. A test typically builds a state, turns it into a stream for load, plays blocks and
 * measures the sound that comes back. Parameter changes wait in the instance's own queue until its
 * next block takes them. Play starts an instance that has not been started, and the first start
 * fixes the block length announced to the plug-in. The MIDI that reaches the plug-in's core comes
 * back by a separate path, a buffer shared by the whole process that the probe fills and
 * takeReceivedMidi empties.
 */
#include "glue_hosts.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include <clap/entry.h>
#include <clap/ext/audio-ports.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/host.h>
#include <clap/plugin-factory.h>

#include "travesty/audio_processor.h"
#include "travesty/bstream.h"
#include "travesty/component.h"
#include "travesty/edit_controller.h"
#include "travesty/events.h"
#include "travesty/factory.h"
#include "../window/vst3_host_objects.hpp"
#include "sounds/base64.hpp"
#include "sounds/sound_state.hpp"

// ---- the plug-in core's MIDI probe: every message it receives, kept in place (no allocation on
// the plug-in's audio thread)

namespace {
// Once this many messages are waiting, further ones are dropped until takeReceivedMidi sets the
// count back to zero.
constexpr std::size_t PROBE_ROOM = 8192;
std::array<tolvane::gluetest::MidiMessage, PROBE_ROOM> probed;
// Number of filled entries in probed. It is raised with release order after the entry is written
// and read with acquire order, so a reader that sees the count also sees complete entries below
// it.
std::atomic<std::size_t> probedCount{0};
}  // namespace

// C linkage and default visibility keep the symbol findable under its plain name from a module
// opened at run time. The count is loaded and stored in two steps, not added atomically, so calls
// must come from one thread at a time.
extern "C" __attribute__((visibility("default"))) void tolvane_glue_midi_probe(uint32_t frame, uint32_t size,
                                                                              const uint8_t* data) {
    const std::size_t at = probedCount.load(std::memory_order_relaxed);
    if (at >= PROBE_ROOM || data == nullptr) return;
    tolvane::gluetest::MidiMessage& message = probed[at];
    message.frame = frame;
    message.size = size;
    // Bytes past the message's size become zero, because messages are compared over all three
    // bytes: a two-byte C0 05 is kept as C0 05 00. Of a longer message the first three bytes are
    // kept, while size still tells its full length.
    for (uint32_t i = 0; i < 3; ++i) message.data[i] = i < size ? data[i] : 0;
    probedCount.store(at + 1, std::memory_order_release);
}

namespace tolvane::gluetest {

// Compares three data bytes whatever the size, which works because both midiMessage and the probe
// put zero in the bytes a short message does not use.
bool MidiMessage::operator==(const MidiMessage& other) const {
    return frame == other.frame && size == other.size && std::memcmp(data, other.data, 3) == 0;
}

// Program change (0xC0) and channel pressure (0xD0) carry one data byte, so for them the size is 2
// and the last argument is ignored: status 0xC5 with 7 and 99 gives C5 07 00. Other status bytes
// give three bytes.
MidiMessage midiMessage(uint32_t frame, uint8_t status, uint8_t first, uint8_t second) {
    MidiMessage message;
    message.frame = frame;
    const uint8_t kind = status & 0xF0;
    message.size = kind == 0xC0 || kind == 0xD0 ? 2 : 3;
    message.data[0] = status;
    message.data[1] = first;
    message.data[2] = message.size == 3 ? second : 0;
    return message;
}

std::string describe(const MidiMessage& message) {
    // The longest text has two ten-digit numbers, as in "frame 4294967295: 90 3C 64 (4294967295
    // bytes)", which is 45 characters, so 64 is enough.
    char text[64];
    std::snprintf(text, sizeof text, "frame %u: %02X %02X %02X (%u bytes)", message.frame, message.data[0],
                  message.data[1], message.data[2], message.size);
    return text;
}

// Builds a state whose first two sources are sines of the given frequency with amplitude 0.5, so
// that toneLevel can recognise the plug-in's sound by its pitch. The phase starts at zero in both.
GlueState toneState(double hz) {
    GlueState state;
    // All eight source keys are entered before the two sounds replace theirs, since the restore
    // tests compare the whole map of states with what the plug-in saves.
    for (int slot = 0; slot < 8; ++slot) state.states["source" + std::to_string(slot)] = "";
    for (int slot = 0; slot < 2; ++slot) {
        SoundData sound;
        sound.id = "file-tone-" + std::to_string(slot);
        sound.name = "Tone";
        sound.sampleRate = GluePlugin::RATE;
        sound.left.resize(48000);
        for (std::size_t i = 0; i < sound.left.size(); ++i)
            sound.left[i] = float(0.5 * std::sin(2.0 * M_PI * hz * double(i) / GluePlugin::RATE));
        state.states["source" + std::to_string(slot)] = writeSoundState(sound);
    }
    // Base64 turns the line breaks and quotes of these texts into plain characters, and it yields
    // no null byte, which would end the value early in the stream.
    state.states["settings"] = base64Encode(std::string("source 0 1 1 1 0\nsource 0 1 1 1 0\ntransition 4 0 0 1"));
    state.states["patch"] = base64Encode(std::string("{\"patch\":{},\"presetName\":\"Tone\",\"edited\":true}"));
    return state;
}

double toneLevel(const std::vector<float>& signal, double hz) {
    const double step = 2.0 * M_PI * hz / GluePlugin::RATE;
    double re = 0.0, im = 0.0;
    for (std::size_t i = 0; i < signal.size(); ++i) {
        re += signal[i] * std::cos(step * double(i));
        im -= signal[i] * std::sin(step * double(i));
    }
    // An empty signal counts as level 0 instead of dividing zero by zero.
    return signal.empty() ? 0.0 : 2.0 * std::hypot(re, im) / double(signal.size());
}

// A sine of amplitude 0.5 gives about 0.354, that is, toneLevel divided by the square root of 2; a
// test uses this ratio to check that a signal is nearly all tone. Squares are summed in double, so
// even the smallest float counts and a result of exactly 0.0 means that each sample was zero.
double rmsLevel(const std::vector<float>& signal) {
    double sum = 0.0;
    for (float v : signal) sum += double(v) * v;
    return signal.empty() ? 0.0 : std::sqrt(sum / double(signal.size()));
}

// Hands over the messages since the last call and empties the buffer. Call it between blocks: a
// message that the probe stores between the copy and the reset would be lost.
std::vector<MidiMessage> takeReceivedMidi() {
    const std::size_t count = probedCount.load(std::memory_order_acquire);
    std::vector<MidiMessage> out(probed.begin(), probed.begin() + std::ptrdiff_t(count));
    probedCount.store(0, std::memory_order_release);
    return out;
}

std::string writeGlueState(const GlueState& state) {
    // The nulls are added as single characters because a string built from a literal stops at the
    // first null inside it. Without a program name the program part is left out altogether.
    std::string s = state.program.empty() ? std::string() : std::string("__dpf_program__") + '\0' + state.program + '\0';
    s += std::string("__dpf_state_begin__") + '\0';
    // Keys and values alternate, each closed by a null, with no count or length in front. A null
    // inside a value would therefore shift all pairs after it.
    for (const auto& [key, value] : state.states) s += key + '\0' + value + '\0';
    s += std::string("__dpf_state_end__") + '\0' + "__dpf_parameters_begin__" + '\0';
    for (const auto& [symbol, value] : state.parameters) s += symbol + '\0' + value + '\0';
    return s + "__dpf_parameters_end__" + '\0' + '\xfe' + '\0';
}

// The reverse of writeGlueState. A stream without the end mark is given up before any key is read;
// with the mark, complete tells whether both sections were closed.
GlueState readGlueState(const std::string& stream) {
    GlueState out;
    // null-separated parts up to the end mark, a part of its own (a value may hold 0xFE bytes)
    std::vector<std::string> parts;
    bool ended = false;
    for (std::size_t at = 0; at < stream.size() && !ended;) {
        // A last part with no null after it runs to the end of the stream; at then moves past the
        // size and the loop stops.
        const std::size_t nul = std::min(stream.find('\0', at), stream.size());
        parts.push_back(stream.substr(at, nul - at));
        // Just a part that consists of this single byte ends the stream, and whatever follows it
        // is ignored.
        ended = parts.back() == "\xfe";
        at = nul + 1;
    }
    if (!ended) return out;
    // The end mark must go, or it could be taken for the value of a last key.
    parts.pop_back();
    std::map<std::string, std::string>* section = nullptr;
    int sections = 0;
    // Inside a section a key takes the next part as its value and skips it, so a value that
    // happens to equal one of the marks is not read as a mark. With "attack", "5" at positions 4
    // and 5, position 4 stores the pair and the loop goes on at 6. A repeated key keeps its last
    // value.
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // The program is read outside the sections only; within one, the same text would be an
        // ordinary key.
        if (parts[i] == "__dpf_program__" && section == nullptr && i + 1 < parts.size()) out.program = parts[++i];
        else if (parts[i] == "__dpf_state_begin__") section = &out.states;
        else if (parts[i] == "__dpf_parameters_begin__") section = &out.parameters;
        else if (parts[i] == "__dpf_state_end__" || parts[i] == "__dpf_parameters_end__") section = nullptr, ++sections;
        else if (section != nullptr && i + 1 < parts.size()) (*section)[parts[i]] = parts[i + 1], ++i;
    }
    // Each closing mark counts once, so a whole stream gives two: one for the states, one for the
    // parameters.
    out.complete = sections == 2;
    return out;
}

namespace {

// ---- CLAP

struct ClapRead {
    // Both pointers are borrowed from the caller of load and must stay valid until the plug-in has
    // finished reading.
    const std::string* data;
    const ReadLengths* lengths;
    std::size_t at = 0;
    // Goes to the length function with each read, so a test can vary the size of the pieces from
    // call to call.
    int calls = 0;
};
// Gives the smallest of what was asked, what is left and what the length function allows. With
// 4096 asked, 100 left and 7 allowed, 7 bytes go out and the next read continues behind them. A
// result of 0 means the end of the stream in CLAP, so a length function that returns 0 earlier
// cuts the state short.
int64_t clapRead(const clap_istream_t* s, void* buffer, uint64_t size) {
    auto* r = static_cast<ClapRead*>(s->ctx);
    std::size_t n = std::min<std::size_t>(size, r->data->size() - r->at);
    n = std::min(n, (*r->lengths)(size, r->calls++));
    std::memcpy(buffer, r->data->data() + r->at, n);
    r->at += n;
    return int64_t(n);
}
int64_t clapWrite(const clap_ostream_t* s, const void* buffer, uint64_t size) {
    static_cast<std::string*>(s->ctx)->append(static_cast<const char*>(buffer), size);
    return int64_t(size);
}
// The host's parameter extension: it counts the plug-in's word that values changed.
int valueRescans = 0;
// The flags are a set of bits, so other reasons in the same call do not matter, and one call
// counts once however many values changed. CLAP puts this call on the main thread, which is why a
// plain int is enough.
void rescanParameters(const clap_host_t*, clap_param_rescan_flags flags) {
    if (flags & CLAP_PARAM_RESCAN_VALUES) ++valueRescans;
}
void clearParameters(const clap_host_t*, clap_id, clap_param_clear_flags) {}
void requestParameterFlush(const clap_host_t*) {}
const clap_host_params_t hostParams{rescanParameters, clearParameters, requestParameterFlush};
// A null answer tells the plug-in that the host lacks the extension. Parameters are the one
// extension offered here.
const void* hostExtension(const clap_host_t*, const char* id) {
    return std::strcmp(id, CLAP_EXT_PARAMS) == 0 ? &hostParams : nullptr;
}
void noRequest(const clap_host_t*) {}

// A block's input events for a CLAP plug-in: the other events first, then MIDI events in order.
struct ClapEvents {
    // Pointers only: the events belong to play, which keeps them alive until process returns.
    std::vector<const clap_event_header_t*> others;
    std::vector<clap_event_midi_t> events;
    // The context is this object's own address, so a ClapEvents must stay where it was made; in a
    // copy the list would still read from the first one.
    clap_input_events_t list{this, [](const clap_input_events_t* l) {
                                 const auto* e = static_cast<const ClapEvents*>(l->ctx);
                                 return uint32_t(e->others.size() + e->events.size());
                             },
                             [](const clap_input_events_t* l, uint32_t index) -> const clap_event_header_t* {
                                 const auto* e = static_cast<const ClapEvents*>(l->ctx);
                                 // Indexes run on from one list into the other: with three other
                                 // events, index 4 is the second MIDI event. The pointers stay
                                 // good because nothing is added to the vectors while the plug-in
                                 // processes.
                                 return index < e->others.size() ? e->others[index]
                                                                 : &e->events[index - e->others.size()].header;
                             }};
};
// Answering true tells the plug-in that its event was accepted, though nothing keeps it.
const clap_output_events_t droppedClapEvents{nullptr, [](const clap_output_events_t*, const clap_event_header_t*) {
                                                 return true;
                                             }};

class ClapPlugin : public GluePlugin {
public:
    // Takes over a plug-in that has already been initialised, since CLAP allows get_extension only
    // from then on. The plug-in has to offer both extensions, as the methods below call through
    // them.
    ClapPlugin(const clap_plugin_t* plugin)
        : plugin_(plugin),
          state_(static_cast<const clap_plugin_state_t*>(plugin->get_extension(plugin, CLAP_EXT_STATE))),
          params_(static_cast<const clap_plugin_params_t*>(plugin->get_extension(plugin, CLAP_EXT_PARAMS))) {}
    ~ClapPlugin() override {
        // CLAP wants processing stopped and the plug-in deactivated, in this order, before it is
        // destroyed. One that was never started goes straight to destroy.
        if (started_) {
            plugin_->stop_processing(plugin_);
            plugin_->deactivate(plugin_);
        }
        plugin_->destroy(plugin_);
    }
    // Only the first call has an effect. After start(1) or start(256), the call in play changes
    // nothing, and so a test can send blocks longer than it announced.
    void start(uint32_t maxFrames) override {
        if (started_) return;
        plugin_->activate(plugin_, RATE, 1, maxFrames);
        plugin_->start_processing(plugin_);
        started_ = true;
    }
    void play(const std::vector<MidiMessage>& messages, uint32_t frames, std::vector<float> out[2]) override {
        start(MAX_FRAMES);
        ClapEvents in;
        // a host may put the transport among the events too: nothing the plug-in reads as MIDI
        clap_event_transport_t transportEvent{};
        transportEvent.header = {sizeof transportEvent, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
        transportEvent.flags = CLAP_TRANSPORT_HAS_TEMPO;
        transportEvent.tempo = 120.0;
        in.others.push_back(&transportEvent.header);
        // These point into queued_, which must not change until process has returned; it is
        // cleared after that.
        for (const clap_event_param_value_t& change : queued_) in.others.push_back(&change.header);
        for (const MidiMessage& message : messages) {
            clap_event_midi_t event{};
            event.header = {sizeof(clap_event_midi_t), message.frame, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI, 0};
            event.port_index = 0;
            std::memcpy(event.data, message.data, 3);
            in.events.push_back(event);
        }
        // The input is a silent stereo pair of the block's length, so what is heard in out does
        // not come from the input.
        std::vector<float> sidechain[2] = {std::vector<float>(frames), std::vector<float>(frames)};
        // Sizes the outputs for the block and clears what an earlier block left, so frames the
        // plug-in does not write read as silence.
        out[0].assign(frames, 0.0f);
        out[1].assign(frames, 0.0f);
        float* inputs[2] = {sidechain[0].data(), sidechain[1].data()};
        float* outputs[2] = {out[0].data(), out[1].data()};
        clap_audio_buffer_t inBuffer{inputs, nullptr, 2, 0, 0}, outBuffer{outputs, nullptr, 2, 0, 0};
        clap_event_transport_t transport{};
        transport.header = {sizeof transport, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
        transport.flags = CLAP_TRANSPORT_HAS_TEMPO;
        transport.tempo = 120.0;
        clap_process_t process{};
        process.steady_time = steadyTime_;
        process.frames_count = frames;
        process.transport = &transport;
        process.audio_inputs = &inBuffer;
        process.audio_outputs = &outBuffer;
        process.audio_inputs_count = 1;
        process.audio_outputs_count = 1;
        process.in_events = &in.list;
        process.out_events = &droppedClapEvents;
        plugin_->process(plugin_, &process);
        // The next block continues where this one ended, as in a host whose clock never stops.
        steadyTime_ += frames;
        // A change is sent with one block only.
        queued_.clear();
    }
    // The change waits for the next play. CLAP events take plain values, so no conversion is
    // needed, but they name the parameter by id, which is looked up from the index. The queue has
    // no lock: this method and play belong on the same thread, while load does not touch the
    // queue.
    void queueParameter(uint32_t index, double plain, uint32_t frame) override {
        clap_param_info_t info{};
        params_->get_info(plugin_, index, &info);
        clap_event_param_value_t change{};
        change.header = {sizeof change, frame, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
        change.param_id = info.id;
        // In CLAP -1 stands for all notes, ports, channels and keys, so the change applies to the
        // parameter as a whole.
        change.note_id = change.port_index = change.channel = change.key = -1;
        change.value = plain;
        queued_.push_back(change);
    }
    bool load(const std::string& stream, const ReadLengths& lengths) override {
        ClapRead read{&stream, &lengths};
        clap_istream_t in{&read, clapRead};
        return state_->load(plugin_, &in);
    }
    // The expected size is reserved first so that the buffer need not grow while the plug-in
    // writes. A save that the plug-in refuses gives an empty string.
    std::string save(std::size_t expected) override {
        std::string out;
        out.reserve(expected);
        clap_ostream_t stream{&out, clapWrite};
        if (!state_->save(plugin_, &stream)) return std::string();
        return out;  // moved, not copied: the benchmark counts this buffer's memory
    }
    // The value -1e9 lies far outside real parameter ranges and marks a parameter that could not
    // be read, such as an index past the last one.
    double parameter(uint32_t index) override {
        clap_param_info_t info{};
        double value = -1e9;
        if (params_->get_info(plugin_, index, &info)) params_->get_value(plugin_, info.id, &value);
        return value;
    }
    // Has the plug-in write a value as text and read that text back, which shows whether the
    // display keeps the value. If a step fails before a value is set, the result is -1e9.
    double displayRoundTrip(uint32_t index, double plain) override {
        clap_param_info_t info{};
        char text[256] = {};
        double value = -1e9;
        if (params_->get_info(plugin_, index, &info) && params_->value_to_text(plugin_, info.id, plain, text, sizeof text))
            params_->text_to_value(plugin_, info.id, text, &value);
        return value;
    }

private:
    const clap_plugin_t* plugin_;
    const clap_plugin_state_t* state_;
    const clap_plugin_params_t* params_;
    bool started_ = false;
    int64_t steadyTime_ = 0;
    std::vector<clap_event_param_value_t> queued_;
};

// It has static storage because a plug-in keeps this pointer for as long as it lives. The three
// requests at the end, for a restart, for processing and for a callback, are accepted and ignored.
const clap_host_t clapHost{CLAP_VERSION, nullptr, "tolvane-glue-test", "Quendal", "", "1", hostExtension,
                           noRequest, noRequest, noRequest};

// ---- VST3

// A host stream over a text: reads hand over what `lengths` allows; writes append.
struct Bstream : v3_funknown {
    // Stands directly behind the inherited interface functions, which gives the order a VST3
    // function table needs: query, ref and unref first, then the stream's own functions.
    v3_bstream stream;
    // A VST3 object is a pointer to a pointer to its function table. Here handle gives the address
    // of self, and the callbacks follow it twice to get back to this object. A copied Bstream
    // would still point to the first one, so it is passed by handle only.
    Bstream* self = this;
    std::string data;                   // what was written
    const std::string* source = nullptr;  // what reads hand over
    const ReadLengths* lengths = nullptr;
    std::size_t at = 0;
    int calls = 0;

    Bstream() {
        query_interface = [](void* me, const v3_tuid iid, void** obj) -> v3_result {
            if (v3_tuid_match(iid, v3_funknown_iid) || v3_tuid_match(iid, v3_bstream_iid)) {
                *obj = me;
                return V3_OK;
            }
            *obj = nullptr;
            return V3_NO_INTERFACE;
        };
        // The count stands still because the stream lives on the stack of load or save; releasing
        // it must not delete it.
        ref = [](void*) -> uint32_t { return 1; };
        unref = [](void*) -> uint32_t { return 1; };
        stream.read = [](void* me, void* buffer, int32_t size, int32_t* done) -> v3_result {
            Bstream& b = **static_cast<Bstream**>(me);
            const std::string& from = b.source != nullptr ? *b.source : b.data;
            // A negative size counts as zero. At the end of the text the read succeeds with 0
            // bytes done, and this is how the plug-in learns that nothing is left.
            std::size_t n = std::min<std::size_t>(std::size_t(std::max(size, 0)), from.size() - b.at);
            if (b.lengths != nullptr) n = std::min(n, (*b.lengths)(std::size_t(size), b.calls++));
            std::memcpy(buffer, from.data() + b.at, n);
            b.at += n;
            if (done != nullptr) *done = int32_t(n);
            return V3_OK;
        };
        stream.write = [](void* me, void* buffer, int32_t size, int32_t* done) -> v3_result {
            Bstream& b = **static_cast<Bstream**>(me);
            b.data.append(static_cast<const char*>(buffer), std::size_t(std::max(size, 0)));
            if (done != nullptr) *done = size;
            return V3_OK;
        };
        stream.seek = [](void* me, int64_t pos, int32_t mode, int64_t* result) -> v3_result {
            Bstream& b = **static_cast<Bstream**>(me);
            const int64_t base = mode == V3_SEEK_SET ? 0 : mode == V3_SEEK_CUR ? int64_t(b.at) : int64_t(b.data.size());
            b.at = std::size_t(std::clamp<int64_t>(base + pos, 0, int64_t(b.data.size())));
            if (result != nullptr) *result = int64_t(b.at);
            return V3_OK;
        };
        stream.tell = [](void* me, int64_t* pos) -> v3_result {
            *pos = int64_t((**static_cast<Bstream**>(me)).at);
            return V3_OK;
        };
    }
    v3_bstream** handle() { return reinterpret_cast<v3_bstream**>(&self); }
};

// Makes one char of each 16-bit unit, which is exact for ASCII titles. It stops at a null or after
// 128 units, the full room of a VST3 string that has no null.
std::string utf8Of(const int16_t* text) {
    std::string out;
    for (int i = 0; i < 128 && text[i] != 0; ++i) out += char(text[i]);
    return out;
}

class Vst3Plugin : public Vst3GluePlugin {
public:
    Vst3Plugin(v3_component** component, v3_audio_processor** processor, v3_edit_controller** controller)
        : component_(component), processor_(processor), controller_(controller) {
        // the real parameters follow the framework's own ones: find them by title
        static const char* titles[10] = {"Morph", "Timing", "Play Mode", "Length Unit", "Keys transpose",
                                         "Attack", "Release", "Mix", "Width", "Output"};
        // Fills ids_ and defaults_ by position in the titles, so index 9 means "Output" wherever
        // the plug-in lists it. The other methods take this index and rely on the ids found here.
        for (int32_t i = 0, n = v3_cpp_obj(controller_)->get_parameter_count(controller_); i < n; ++i) {
            v3_param_info info{};
            v3_cpp_obj(controller_)->get_parameter_info(controller_, i, &info);
            for (uint32_t k = 0; k < 10; ++k)
                if (utf8Of(info.title) == titles[k]) ids_[k] = info.param_id, defaults_[k] = info.default_normalised_value;
        }
    }
    // Goes back through the life of the component: processing off, inactive, the two queried
    // interfaces released, then terminate. The component's own reference goes last because
    // terminate still needs the object.
    ~Vst3Plugin() override {
        v3_cpp_obj(processor_)->set_processing(processor_, false);
        v3_cpp_obj(component_)->set_active(component_, false);
        v3_cpp_obj_unref(controller_);
        v3_cpp_obj_unref(processor_);
        v3_cpp_obj_terminate(component_);
        v3_cpp_obj_unref(component_);
    }
    bool load(const std::string& stream, const ReadLengths& lengths) override {
        Bstream in;
        in.source = &stream;
        in.lengths = &lengths;
        return v3_cpp_obj(component_)->set_state(component_, in.handle()) == V3_OK;
    }
    std::string save(std::size_t expected) override {
        Bstream out;
        out.data.reserve(expected);
        if (v3_cpp_obj(component_)->get_state(component_, out.handle()) != V3_OK) return std::string();
        // The text is a member of a local object, which a bare return would copy.
        return std::move(out.data);  // moved, not copied: the benchmark counts this buffer's memory
    }
    double parameter(uint32_t index) override {
        const double normalized = v3_cpp_obj(controller_)->get_parameter_normalised(controller_, ids_[index]);
        return toPlain(index, normalized);
    }
    double displayRoundTrip(uint32_t index, double plain) override {
        v3_str_128 text{};
        // Normalized values lie between 0 and 1, so a negative one shows that no answer came; it
        // is then reported as -1e9, like in the CLAP class.
        double normalized = -1;
        if (v3_cpp_obj(controller_)->get_parameter_string_for_value(controller_, ids_[index], toNormalized(index, plain), text) == V3_OK)
            v3_cpp_obj(controller_)->get_parameter_value_for_string(controller_, ids_[index], text, &normalized);
        return normalized < 0 ? -1e9 : toPlain(index, normalized);
    }
    uint32_t parameterId(uint32_t index) override { return ids_[index]; }
    bool eventBusInfo(bool input, int32_t index) override {
        v3_bus_info info{};
        return v3_cpp_obj(component_)->get_bus_info(component_, V3_EVENT, input ? V3_INPUT : V3_OUTPUT, index, &info) ==
               V3_OK;
    }
    std::vector<Vst3ParameterInfo> parameterList() override {
        std::vector<Vst3ParameterInfo> list;
        for (int32_t i = 0, n = v3_cpp_obj(controller_)->get_parameter_count(controller_); i < n; ++i) {
            v3_param_info info{};
            v3_cpp_obj(controller_)->get_parameter_info(controller_, i, &info);
            list.push_back({info.param_id, utf8Of(info.title), info.flags, info.default_normalised_value});
        }
        return list;
    }
    double defaultNormalized(uint32_t index) override { return defaults_[index]; }
    double toNormalized(uint32_t index, double plain) override {
        return v3_cpp_obj(controller_)->plain_parameter_to_normalised(controller_, ids_[index], plain);
    }
    double toPlain(uint32_t index, double normalized) override {
        return v3_cpp_obj(controller_)->normalised_parameter_to_plain(controller_, ids_[index], normalized);
    }
    // Returns the parameter id for a MIDI controller, -1 if the plug-in assigns none, or -2 if it
    // has no MIDI mapping at all. The two negative answers let a caller tell these cases apart.
    long midiMapping(int32_t bus, int16_t channel, int16_t controller) override {
        v3_midi_mapping** mapping = nullptr;
        v3_cpp_obj_query_interface(controller_, v3_midi_mapping_iid, &mapping);
        if (mapping == nullptr) return -2;
        v3_param_id id = 0;
        const v3_result r = v3_cpp_obj(mapping)->get_midi_controller_assignment(mapping, bus, channel, controller, &id);
        v3_cpp_obj_unref(mapping);
        return r == V3_TRUE ? long(id) : -1;
    }
    // The order is the one VST3 asks for: set-up has to come while the component is still
    // inactive, then it is made active, then processing begins. As with CLAP, later calls do
    // nothing.
    void start(uint32_t maxFrames) override {
        if (active_) return;
        for (int direction : {V3_INPUT, V3_OUTPUT})
            for (int32_t bus = 0; bus < v3_cpp_obj(component_)->get_bus_count(component_, V3_AUDIO, direction); ++bus)
                v3_cpp_obj(component_)->activate_bus(component_, V3_AUDIO, direction, bus, true);
        v3_cpp_obj(component_)->activate_bus(component_, V3_EVENT, V3_INPUT, 0, true);
        v3_process_setup setup{V3_REALTIME, V3_SAMPLE_32, int32_t(maxFrames), RATE};
        v3_cpp_obj(processor_)->setup_processing(processor_, &setup);
        v3_cpp_obj(component_)->set_active(component_, true);
        v3_cpp_obj(processor_)->set_processing(processor_, true);
        active_ = true;
    }
    // Runs blocks without messages and drops their sound. The announced 256 frames count only if
    // the plug-in was not started before.
    void process(int blocks, bool outputParameterChanges) override {
        start(256);
        std::vector<float> out[2];
        for (int b = 0; b < blocks; ++b) run({}, 256, out, outputParameterChanges);
    }
    void play(const std::vector<MidiMessage>& messages, uint32_t frames, std::vector<float> out[2]) override {
        start(MAX_FRAMES);
        run(messages, frames, out, true);
    }
    // Unlike play it does not call start, so a block can reach a plug-in that has not been set up
    // or made active.
    void processAsIs(const std::vector<MidiMessage>& messages, uint32_t frames, std::vector<float> out[2]) override {
        run(messages, frames, out, true);
    }
    // VST3 queues carry normalized values, so the plain value is converted here, before the block
    // is built.
    void queueParameter(uint32_t index, double plain, uint32_t frame) override {
        queued_.push_back({ids_[index], int32_t(frame), toNormalized(index, plain)});
    }
    // Hands the plug-in its own values back: each hidden parameter goes into the next block at
    // frame 0 with the value the controller reports now. Program changes are left out, since
    // sending one would select a program.
    void queueHiddenParametersAsReported() override {
        for (const Vst3ParameterInfo& info : parameterList()) {
            if ((info.flags & V3_PARAM_IS_HIDDEN) == 0 || (info.flags & V3_PARAM_PROGRAM_CHANGE) != 0) continue;
            queued_.push_back({info.id, 0, v3_cpp_obj(controller_)->get_parameter_normalised(controller_, info.id)});
        }
    }
    // Goes straight to the controller and bypasses the queue, so no block is needed for the change
    // to arrive.
    void setFromController(uint32_t index, double plain) override {
        v3_cpp_obj(controller_)->set_parameter_normalised(controller_, ids_[index], toNormalized(index, plain));
    }

private:
    v3_component** component_;
    v3_audio_processor** processor_;
    v3_edit_controller** controller_;
    // One block with the messages as a VST3 host sends them.
    void run(const std::vector<MidiMessage>& messages, uint32_t frames, std::vector<float> out[2],
             bool outputParameterChanges) {
        testhost::EventList events;
        testhost::ParameterChanges changes;
        for (const QueuedChange& change : queued_) changes.add(change.id, change.frame, change.normalized);
        queued_.clear();
        for (const MidiMessage& message : messages) {
            const uint8_t kind = message.data[0] & 0xF0;
            const int16_t channel = message.data[0] & 0x0F;
            v3_event event{};
            event.sample_offset = int32_t(message.frame);
            if (kind == 0x90 || kind == 0x80) {
                // In MIDI a note-on with velocity 0 is a note-off: 90 3C 00 is sent as a note-off
                // event for note 60.
                const bool on = kind == 0x90 && message.data[2] != 0;
                event.type = on ? V3_EVENT_NOTE_ON : V3_EVENT_NOTE_OFF;
                // VST3 velocities run from 0 to 1, so 100 becomes about 0.787. The note id -1
                // means that the host gives the note none.
                if (on) event.note_on = {channel, message.data[1], 0.0f, message.data[2] / 127.0f, 0, -1};
                else event.note_off = {channel, message.data[1], message.data[2] / 127.0f, -1, 0.0f};
                events.events.push_back(event);
            } else if (kind == 0xA0) {
                event.type = V3_EVENT_POLY_PRESSURE;
                event.poly_pressure = {channel, message.data[1], message.data[2] / 127.0f, -1};
                events.events.push_back(event);
            } else if (kind == 0xB0 || kind == 0xD0 || kind == 0xE0) {
                // controllers through the parameters the MIDI mapping names, as VST3 hosts send them
                const int16_t controller = kind == 0xB0 ? message.data[1] : kind == 0xD0 ? 128 : 129;
                const long id = midiMapping(0, channel, controller);
                // A controller without an assigned parameter has no way into the block and is left
                // out. Program changes match none of these branches and are not sent either.
                if (id < 0) continue;
                // Pitch bend has 14 bits, the low seven in the first data byte. The centre, E0 00
                // 40, gives 64 * 128 + 0 = 8192, and 8192 / 16383 is about 0.50003; both bytes at
                // 127 give exactly 1.
                const double value = kind == 0xB0   ? message.data[2] / 127.0
                                     : kind == 0xD0 ? message.data[1] / 127.0
                                                    : (message.data[2] << 7 | message.data[1]) / 16383.0;
                changes.add(v3_param_id(id), int32_t(message.frame), value);
            }
        }
        std::vector<float> sidechain[2] = {std::vector<float>(frames), std::vector<float>(frames)};
        out[0].assign(frames, 0.0f);
        out[1].assign(frames, 0.0f);
        float* ins[2] = {sidechain[0].data(), sidechain[1].data()};
        float* outs[2] = {out[0].data(), out[1].data()};
        v3_audio_bus_buffers inBus{}, outBus{};
        inBus.num_channels = 2;
        inBus.channel_buffers_32 = ins;
        outBus.num_channels = 2;
        outBus.channel_buffers_32 = outs;
        v3_process_context context{};
        // The flags say which fields of the context hold something, here the tempo and the
        // continuous time.
        context.state = V3_PROCESS_CTX_TEMPO_VALID | V3_PROCESS_CTX_CONT_TIME_VALID;
        context.sample_rate = RATE;
        context.bpm = 120.0;
        context.continuous_time_in_samples = time_;
        testhost::DroppedParameterChanges dropped;
        v3_process_data data{};
        data.process_mode = V3_REALTIME;
        data.symbolic_sample_size = V3_SAMPLE_32;
        data.nframes = int32_t(frames);
        data.num_input_buses = 1;
        data.num_output_buses = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
        data.input_params = changes.handle();
        data.input_events = events.handle();
        data.ctx = &context;
        // With null the host takes no parameter changes back, a case that process lets a test
        // choose.
        data.output_params = outputParameterChanges ? dropped.handle() : nullptr;
        v3_cpp_obj(processor_)->process(processor_, &data);
        time_ += frames;
    }

    struct QueuedChange {
        v3_param_id id;
        int32_t frame;
        double normalized;
    };
    // Indexed by the position in the constructor's list of titles, like defaults_.
    uint32_t ids_[10] = {};
    double defaults_[10] = {};
    bool active_ = false;
    int64_t time_ = 0;
    std::vector<QueuedChange> queued_;
};

}  // namespace

std::unique_ptr<GluePlugin> loadClap(const std::string& path) {
    // Opened once and kept for the life of the process, so the path of the first call holds for
    // all later ones. RTLD_LOCAL keeps the module's symbols to itself, so that the CLAP and VST3
    // builds in one process do not bind to each other's functions.
    static void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) return nullptr;
    static const auto* entry = static_cast<const clap_plugin_entry_t*>(dlsym(module, "clap_entry"));
    // The entry is initialised once, and its answer is remembered for later instances.
    static const bool ready = entry != nullptr && entry->init(path.c_str());
    if (!ready) return nullptr;
    const auto* factory = static_cast<const clap_plugin_factory_t*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
    const clap_plugin_descriptor_t* desc = factory ? factory->get_plugin_descriptor(factory, 0) : nullptr;
    const clap_plugin_t* plugin = desc ? factory->create_plugin(factory, &clapHost, desc->id) : nullptr;
    // CLAP wants init to succeed before other calls on the plug-in, the extension queries of
    // ClapPlugin among them.
    if (plugin == nullptr || !plugin->init(plugin)) return nullptr;
    return std::make_unique<ClapPlugin>(plugin);
}

std::unique_ptr<Vst3GluePlugin> loadVst3(const std::string& path) {
    static void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return nullptr;
    // On Linux a VST3 module gets its own library handle through ModuleEntry before its factory is
    // used. This happens once per process, and a module without that function counts as entered.
    static const bool entered = [] {
        auto entry = reinterpret_cast<bool (*)(void*)>(dlsym(library, "ModuleEntry"));
        return entry == nullptr || entry(library);
    }();
    auto getFactory = reinterpret_cast<v3_plugin_factory** (*)()>(dlsym(library, "GetPluginFactory"));
    if (!entered || getFactory == nullptr) return nullptr;
    static v3_plugin_factory** const factory = getFactory();  // one for the process, as a host keeps it
    v3_class_info info{};
    // Stops at the first audio class, which leaves its id in info for create_instance.
    for (int32_t i = 0, n = v3_cpp_obj(factory)->num_classes(factory); i < n; ++i) {
        v3_cpp_obj(factory)->get_class_info(factory, i, &info);
        if (std::strcmp(info.category, "Audio Module Class") == 0) break;
    }
    // Static because a component may keep the host it is initialised with longer than this call
    // lasts; all instances share it.
    static testhost::HostApplication host;
    v3_component** component = nullptr;
    if (v3_cpp_obj(factory)->create_instance(factory, info.class_id, v3_component_iid,
                                             reinterpret_cast<void**>(&component)) != V3_OK)
        return nullptr;
    v3_cpp_obj_initialize(component, host.handle());
    v3_audio_processor** processor = nullptr;
    v3_edit_controller** controller = nullptr;
    // Each successful query adds a reference, which the destructor of Vst3Plugin gives back.
    v3_cpp_obj_query_interface(component, v3_audio_processor_iid, &processor);
    v3_cpp_obj_query_interface(component, v3_edit_controller_iid, &controller);
    if (processor == nullptr || controller == nullptr) return nullptr;
    return std::make_unique<Vst3Plugin>(component, processor, controller);
}

// A running total over all CLAP instances that is not reset, so a test compares the count before
// and after a step.
int clapHostValueRescans() { return valueRescans; }

// Any name other than "clap" and "lv2" gives the VST3 plug-in.
std::unique_ptr<GluePlugin> loadFormat(const std::string& format) {
    if (format == "clap") return loadClap(TOLVANE_CLAP_PATH);
    if (format == "lv2") return loadLv2(TOLVANE_LV2_BUNDLE);
    return loadVst3(TOLVANE_VST3_PATH);
}

// Redirects the process's file descriptors, not just its C++ streams, so it also catches what a
// plug-in module prints through its own library code, and what other threads print meanwhile. The
// work must return normally, since the descriptors are put back after it.
std::string printedBy(const std::function<void()>& work) {
    char path[] = "/tmp/tolvane-glue-printed-XXXXXX";
    const int file = mkstemp(path);
    // Text still buffered from before goes to its real place first; otherwise it would land in the
    // file and count as printed by the work.
    std::fflush(stdout);
    std::fflush(stderr);
    const int savedOut = dup(1), savedError = dup(2);
    dup2(file, 1);
    dup2(file, 2);
    work();
    // Must come before the descriptors are put back, or output still in the buffers would miss the
    // file.
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(savedOut, 1);
    dup2(savedError, 2);
    close(savedOut);
    close(savedError);
    std::string text;
    char buffer[4096];
    // The duplicated descriptors share one file position with this one. That keeps the two outputs
    // from overwriting each other, but it also leaves the position at the end, so it goes back to
    // the start for reading.
    lseek(file, 0, SEEK_SET);
    for (ssize_t n; (n = read(file, buffer, sizeof buffer)) > 0;) text.append(buffer, std::size_t(n));
    close(file);
    unlink(path);
    return text;
}

}  // namespace tolvane::gluetest
