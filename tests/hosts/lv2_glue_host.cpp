// The LV2 build loaded as an LV2 host loads it: URID map, options and worker features, ports
// connected to our own buffers, states through the state interface, MIDI as atom events.
#include <dlfcn.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>

#include "engine/parameters.hpp"
#include "glue_hosts.hpp"
#include "lv2/atom.h"
#include "lv2/atom-util.h"
#include "lv2/buf-size.h"
#include "lv2/lv2.h"
#include "lv2/midi.h"
#include "lv2/options.h"
#include "lv2/state.h"
#include "lv2/urid.h"
#include "lv2/worker.h"

namespace tolvane::gluetest {
namespace {

constexpr const char* STATE_PREFIX = "urn:distrho:";  // the framework's prefix for state keys
constexpr uint32_t EVENTS_OUT_SIZE = 2048;            // the bundle's rsz:minimumSize
constexpr uint32_t EVENTS_IN_SIZE = 65536;
constexpr uint32_t CONTROL_PORT = 6;  // after two audio inputs, two outputs, events in and out

std::vector<std::string> uris;
LV2_URID mapUri(LV2_URID_Map_Handle, const char* uri) {
    for (std::size_t i = 0; i < uris.size(); ++i)
        if (uris[i] == uri) return LV2_URID(i + 1);
    uris.emplace_back(uri);
    return LV2_URID(uris.size());
}
LV2_URID_Map uridMap{nullptr, mapUri};
LV2_URID urid(const char* uri) { return mapUri(nullptr, uri); }

std::string numberText(float value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

class Lv2Plugin : public Lv2GluePlugin {
public:
    Lv2Plugin(const LV2_Descriptor* descriptor, const std::string& bundle) : descriptor_(descriptor) {
        maxFrames_ = int32_t(MAX_FRAMES);
        options_[0] = {LV2_OPTIONS_INSTANCE, 0, urid(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t),
                       urid(LV2_ATOM__Int), &maxFrames_};
        options_[1] = {LV2_OPTIONS_INSTANCE, 0, urid(LV2_BUF_SIZE__nominalBlockLength), sizeof(int32_t),
                       urid(LV2_ATOM__Int), &maxFrames_};
        options_[2] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
        schedule_ = {this, [](LV2_Worker_Schedule_Handle self, uint32_t size, const void* data) {
                         // the work is done at once, on the calling thread: enough for a test host
                         auto* plugin = static_cast<Lv2Plugin*>(self);
                         if (plugin->worker_ == nullptr) return LV2_WORKER_ERR_UNKNOWN;
                         return plugin->worker_->work(plugin->handle_, respond, nullptr, size, data);
                     }};
        features_[0] = {LV2_URID__map, &uridMap};
        features_[1] = {LV2_OPTIONS__options, options_};
        features_[2] = {LV2_WORKER__schedule, &schedule_};
        const LV2_Feature* features[] = {&features_[0], &features_[1], &features_[2], nullptr};
        handle_ = descriptor_->instantiate(descriptor_, RATE, (bundle + "/").c_str(), features);
        if (handle_ == nullptr) return;
        state_ = static_cast<const LV2_State_Interface*>(descriptor_->extension_data(LV2_STATE__interface));
        worker_ = static_cast<const LV2_Worker_Interface*>(descriptor_->extension_data(LV2_WORKER__interface));
        for (uint32_t i = 0; i < 10; ++i) controls_[i] = PARAMS[i].defaultValue;
        for (auto& buffer : audio_) buffer.assign(MAX_FRAMES, 0.0f);
        eventsIn_.resize(EVENTS_IN_SIZE / 8);
        eventsOut_.resize(EVENTS_OUT_SIZE / 8 + 2);
        for (uint32_t i = 0; i < 4; ++i) descriptor_->connect_port(handle_, i, audio_[i].data());
        descriptor_->connect_port(handle_, 4, eventsIn_.data());
        descriptor_->connect_port(handle_, 5, eventsOut_.data());
        for (uint32_t i = 0; i < 10; ++i) descriptor_->connect_port(handle_, CONTROL_PORT + i, &controls_[i]);
    }
    ~Lv2Plugin() override {
        if (handle_ == nullptr) return;
        if (started_) descriptor_->deactivate(handle_);
        descriptor_->cleanup(handle_);
    }
    bool ready() const { return handle_ != nullptr && state_ != nullptr; }

    bool load(const std::string& stream, const ReadLengths&) override {
        const GlueState state = readGlueState(stream);
        std::map<std::string, float> controls;
        for (const auto& [symbol, text] : state.parameters) {
            float value = 0.0f;
            std::from_chars(text.data(), text.data() + text.size(), value);
            controls[symbol] = value;
        }
        restore(state.states, controls);
        return true;
    }
    std::string save(std::size_t) override {
        GlueState state;
        state.states = savedStates();
        for (uint32_t i = 0; i < 10; ++i) state.parameters[PARAMS[i].symbol] = numberText(controls_[i]);
        return writeGlueState(state);
    }
    double parameter(uint32_t index) override { return controls_[index]; }
    double displayRoundTrip(uint32_t, double plain) override { return plain; }

    std::map<std::string, std::string> savedStates() override {
        std::map<std::string, std::string> saved;
        state_->save(handle_, [](LV2_State_Handle out, uint32_t key, const void* value, size_t size, uint32_t,
                                 uint32_t) -> LV2_State_Status {
            const std::string uri = uris[key - 1];
            if (uri.rfind(STATE_PREFIX, 0) != 0) return LV2_STATE_SUCCESS;
            std::string text(static_cast<const char*>(value), size);
            if (!text.empty() && text.back() == '\0') text.pop_back();
            (*static_cast<std::map<std::string, std::string>*>(out))[uri.substr(std::strlen(STATE_PREFIX))] = text;
            return LV2_STATE_SUCCESS;
        }, &saved, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
        return saved;
    }
    void restore(const std::map<std::string, std::string>& states, const std::map<std::string, float>& controls) override {
        restoring_ = &states;
        state_->restore(handle_, [](LV2_State_Handle self, uint32_t key, size_t* size, uint32_t* type,
                                    uint32_t* flags) -> const void* {
            const auto& states = *static_cast<Lv2Plugin*>(self)->restoring_;
            const std::string uri = uris[key - 1];
            if (uri.rfind(STATE_PREFIX, 0) != 0) return nullptr;
            const auto found = states.find(uri.substr(std::strlen(STATE_PREFIX)));
            if (found == states.end()) return nullptr;
            *size = found->second.size() + 1;
            *type = urid(LV2_ATOM__String);
            *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
            return found->second.c_str();
        }, this, 0, nullptr);
        restoring_ = nullptr;
        for (uint32_t i = 0; i < 10; ++i)
            if (const auto found = controls.find(PARAMS[i].symbol); found != controls.end()) controls_[i] = found->second;
    }

    void start(uint32_t) override {
        if (started_) return;
        descriptor_->activate(handle_);
        started_ = true;
    }
    void queueParameter(uint32_t index, double plain, uint32_t) override { queued_.emplace_back(index, float(plain)); }
    void play(const std::vector<MidiMessage>& messages, uint32_t frames, std::vector<float> out[2]) override {
        start(MAX_FRAMES);
        for (const auto& [index, value] : queued_) controls_[index] = value;
        queued_.clear();
        // the MIDI messages as one atom sequence
        auto* in = reinterpret_cast<LV2_Atom_Sequence*>(eventsIn_.data());
        in->atom.type = urid(LV2_ATOM__Sequence);
        in->atom.size = sizeof(LV2_Atom_Sequence_Body);
        in->body.unit = 0;
        in->body.pad = 0;
        for (const MidiMessage& message : messages) {
            auto* event = reinterpret_cast<LV2_Atom_Event*>(reinterpret_cast<uint8_t*>(&in->body) + in->atom.size);
            event->time.frames = message.frame;
            event->body.type = urid(LV2_MIDI__MidiEvent);
            event->body.size = message.size;
            std::memcpy(event + 1, message.data, message.size);
            in->atom.size += lv2_atom_pad_size(uint32_t(sizeof(LV2_Atom_Event)) + message.size);
        }
        // the event output: its capacity, as hosts hand it over before each run
        auto* outEvents = reinterpret_cast<LV2_Atom_Sequence*>(eventsOut_.data());
        outEvents->atom.type = 0;
        outEvents->atom.size = EVENTS_OUT_SIZE;
        std::fill(audio_[0].begin(), audio_[0].end(), 0.0f);
        std::fill(audio_[1].begin(), audio_[1].end(), 0.0f);
        descriptor_->run(handle_, frames);
        out[0].assign(audio_[2].begin(), audio_[2].begin() + frames);
        out[1].assign(audio_[3].begin(), audio_[3].begin() + frames);
        sent_.clear();
        LV2_ATOM_SEQUENCE_FOREACH(outEvents, event) {
            const char* body = reinterpret_cast<const char*>(LV2_ATOM_BODY(&event->body));
            sent_.push_back({std::string(body), event->body.size});
        }
    }
    std::vector<std::pair<std::string, uint32_t>> sentToEditor() override { return sent_; }

private:
    static LV2_Worker_Status respond(LV2_Worker_Respond_Handle, uint32_t, const void*) { return LV2_WORKER_SUCCESS; }

    const LV2_Descriptor* descriptor_;
    LV2_Handle handle_ = nullptr;
    const LV2_State_Interface* state_ = nullptr;
    const LV2_Worker_Interface* worker_ = nullptr;
    int32_t maxFrames_ = 0;
    LV2_Options_Option options_[3];
    LV2_Worker_Schedule schedule_{};
    LV2_Feature features_[3];
    std::vector<float> audio_[4];
    std::vector<uint64_t> eventsIn_, eventsOut_;  // 64-bit words: atoms are aligned to 8 bytes
    float controls_[10] = {};
    const std::map<std::string, std::string>* restoring_ = nullptr;
    std::vector<std::pair<uint32_t, float>> queued_;
    std::vector<std::pair<std::string, uint32_t>> sent_;
    bool started_ = false;
};

// The text of a Turtle string that starts at `at` ("..." or """..."""); `at` moves past it.
std::string turtleString(const std::string& ttl, std::size_t& at) {
    const bool longForm = ttl.compare(at, 3, "\"\"\"") == 0;
    const std::size_t begin = at + (longForm ? 3 : 1);
    const std::size_t end = ttl.find(longForm ? "\"\"\"" : "\"", begin);
    at = end + (longForm ? 3 : 1);
    return ttl.substr(begin, end - begin);
}

}  // namespace

std::vector<Lv2Preset> readLv2Presets(const std::string& bundle) {
    std::ifstream file(bundle + "/presets.ttl", std::ios::binary);
    const std::string ttl((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<Lv2Preset> presets;
    const std::string head = "<urn:quendal:tolvane#preset";
    for (std::size_t at = ttl.find(head); at != std::string::npos;) {
        const std::size_t next = ttl.find(head, at + head.size());
        const std::size_t end = next == std::string::npos ? ttl.size() : next;
        Lv2Preset preset;
        for (std::size_t key = ttl.find("<urn:distrho:", at); key < end; key = ttl.find("<urn:distrho:", key)) {
            const std::size_t close = ttl.find('>', key);
            const std::string name = ttl.substr(key + 13, close - key - 13);
            std::size_t value = ttl.find('"', close);
            preset.states[name] = turtleString(ttl, value);
            key = value;
        }
        for (std::size_t symbol = ttl.find("lv2:symbol \"", at); symbol < end;
             symbol = ttl.find("lv2:symbol \"", symbol + 1)) {
            const std::size_t begin = symbol + 12, close = ttl.find('"', begin);
            const std::size_t value = ttl.find("pset:value ", close) + 11;
            float number = 0.0f;  // a point whatever the process locale
            std::from_chars(ttl.data() + value, ttl.data() + std::min(ttl.size(), value + 32), number);
            preset.controls[ttl.substr(begin, close - begin)] = number;
        }
        presets.push_back(std::move(preset));
        at = next;
    }
    return presets;
}

std::unique_ptr<Lv2GluePlugin> loadLv2(const std::string& bundle) {
    static void* library = dlopen((bundle + "/Tolvane_dsp.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return nullptr;
    auto descriptorOf = reinterpret_cast<const LV2_Descriptor* (*)(uint32_t)>(dlsym(library, "lv2_descriptor"));
    const LV2_Descriptor* descriptor = descriptorOf != nullptr ? descriptorOf(0) : nullptr;
    if (descriptor == nullptr) return nullptr;
    auto plugin = std::make_unique<Lv2Plugin>(descriptor, bundle);
    if (!plugin->ready()) return nullptr;
    return plugin;
}

}  // namespace tolvane::gluetest
