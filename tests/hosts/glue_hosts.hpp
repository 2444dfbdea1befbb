#pragma once
// The plug-in binaries as the glue tests see them: the CLAP build and the VST3 build loaded the
// way a host loads them, with host streams that hand over the state in reads of chosen lengths.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tolvane::gluetest {

// How many bytes one read hands over, given the bytes asked for and the number of the read.
using ReadLengths = std::function<std::size_t(std::size_t asked, int call)>;

// The framework's state stream: NUL-separated keys and values, states then parameters, ended by 0xFE.
struct GlueState {
    std::string program;  // "__dpf_program__", written first when not empty
    std::map<std::string, std::string> states;
    std::map<std::string, std::string> parameters;  // symbol -> number text
    bool complete = false;                           // both sections and the terminator were found
};
std::string writeGlueState(const GlueState& state);
GlueState readGlueState(const std::string& stream);

// One MIDI message as a host sends it, at a frame of its block.
struct MidiMessage {
    uint32_t frame = 0;
    uint32_t size = 3;
    uint8_t data[3] = {};
    bool operator==(const MidiMessage& other) const;
};
// A message of two or three bytes (size from the status: 0xCn and 0xDn carry one data byte).
MidiMessage midiMessage(uint32_t frame, uint8_t status, uint8_t first, uint8_t second = 0);
std::string describe(const MidiMessage& message);

// The messages the plug-in core of any loaded instance received since the last call, in order:
// the core's MIDI probe is this test program's own exported function.
std::vector<MidiMessage> takeReceivedMidi();

// One loaded plug-in instance of either format. Every call is made on the calling thread.
class GluePlugin {
public:
    static constexpr uint32_t MAX_FRAMES = 4096;
    static constexpr double RATE = 48000.0;

    virtual ~GluePlugin() = default;
    // Sets the instance up for blocks of at most `maxFrames` at 48 kHz and starts processing
    // (play does it with MAX_FRAMES when nothing started it before).
    virtual void start(uint32_t maxFrames) = 0;
    // Processes one block of `frames` frames at 120 bpm with the messages, sent as the format's
    // hosts send them: VST3 notes and polyphonic pressure as events, controllers, pitch bend and
    // channel pressure as changes of the parameters its MIDI mapping names (a message it maps to
    // nothing is left out); CLAP every message as a MIDI event. Both outputs come back in `out`.
    virtual void play(const std::vector<MidiMessage>& messages, uint32_t frames, std::vector<float> out[2]) = 0;
    // A parameter change (plain value) the next block carries at `frame`, as the format's hosts
    // send automation: a VST3 parameter change, a CLAP parameter event.
    virtual void queueParameter(uint32_t index, double plain, uint32_t frame) = 0;
    // Loads a saved state through a stream whose reads hand over `lengths` bytes; true on success.
    virtual bool load(const std::string& stream, const ReadLengths& lengths) = 0;
    // Saves the state through a stream that takes every byte, into a text with room reserved for
    // `expected` bytes; empty on failure.
    virtual std::string save(std::size_t expected = 0) = 0;
    // Plain value of parameter `index` (0..9) as the host reads it.
    virtual double parameter(uint32_t index) = 0;
    // The host's display text of a plain value and the value read back from that text.
    virtual double displayRoundTrip(uint32_t index, double plain) = 0;
};

// What a VST3 host reads of one parameter.
struct Vst3ParameterInfo {
    uint32_t id = 0;
    std::string title;
    int32_t flags = 0;
    double defaultNormalized = 0.0;
};

// The VST3 instance also answers what only VST3 hosts ask.
class Vst3GluePlugin : public GluePlugin {
public:
    // Every parameter the edit controller lists, by index.
    virtual std::vector<Vst3ParameterInfo> parameterList() = 0;
    // Whether the component describes event bus `index` of a direction (input true).
    virtual bool eventBusInfo(bool input, int32_t index) = 0;
    // The next block carries every hidden parameter (the MIDI controllers) at the value the edit
    // controller reports for it, as Ardour sends them all when it loads a session.
    virtual void queueHiddenParametersAsReported() = 0;
    // The host's parameter id of parameter `index` (0..9).
    virtual uint32_t parameterId(uint32_t index) = 0;
    virtual double defaultNormalized(uint32_t index) = 0;
    virtual double toNormalized(uint32_t index, double plain) = 0;
    virtual double toPlain(uint32_t index, double normalized) = 0;
    // The MIDI mapping's answer for a bus, channel and controller: -1 for none, else the id.
    virtual long midiMapping(int32_t bus, int16_t channel, int16_t controller) = 0;
    // Processes `blocks` blocks of 256 frames, without output parameter changes when asked.
    virtual void process(int blocks, bool outputParameterChanges) = 0;
    // The host's edit controller sets a parameter (plain value), outside processing.
    virtual void setFromController(uint32_t index, double plain) = 0;
    // Processes a block as play does, but without setting anything up first.
    virtual void processAsIs(const std::vector<MidiMessage>& messages, uint32_t frames, std::vector<float> out[2]) = 0;
};

// A state that plays a sine of `hz` from both of its two sources (own sounds of one second at
// 48 kHz, Crossfade), every parameter at its default.
GlueState toneState(double hz);

// The level (peak amplitude) of the sine of `hz` in `signal` at 48 kHz, and the whole signal's.
double toneLevel(const std::vector<float>& signal, double hz);
double rmsLevel(const std::vector<float>& signal);

// Runs `work` with the standard output and error going to a file; what was written there.
std::string printedBy(const std::function<void()>& work);

// How often a CLAP instance told its host that parameter values changed (over the process).
int clapHostValueRescans();

// The LV2 build as an LV2 host runs it: states through the state interface (load and save take
// and give the framework's stream form, the parameters as the control ports' values), MIDI as
// atom events in `run`, an event output port of 2048 bytes (the size the bundle asks for).
class Lv2GluePlugin : public GluePlugin {
public:
    // The state keys and texts the plug-in saved.
    virtual std::map<std::string, std::string> savedStates() = 0;
    // Restores only these states (as a host applies a preset that holds them); the controls as given.
    virtual void restore(const std::map<std::string, std::string>& states,
                         const std::map<std::string, float>& controls) = 0;
    // What the last block sent towards the editor: each message's key and size in bytes.
    virtual std::vector<std::pair<std::string, uint32_t>> sentToEditor() = 0;
};

// The presets of an LV2 bundle's presets.ttl in order: their states and control values.
struct Lv2Preset {
    std::map<std::string, std::string> states;
    std::map<std::string, float> controls;
};
std::vector<Lv2Preset> readLv2Presets(const std::string& bundle);

// Null when the binary cannot be loaded. The library stays loaded for the process.
std::unique_ptr<GluePlugin> loadClap(const std::string& path);
std::unique_ptr<Lv2GluePlugin> loadLv2(const std::string& bundle);
std::unique_ptr<Vst3GluePlugin> loadVst3(const std::string& path);
// The build's own binary of a format: "clap", "lv2", or the VST3 for anything else.
std::unique_ptr<GluePlugin> loadFormat(const std::string& format);

}  // namespace tolvane::gluetest
