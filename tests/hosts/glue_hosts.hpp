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
    std::map<std::string, std::string> states;
    std::map<std::string, std::string> parameters;  // symbol -> number text
    bool complete = false;                           // both sections and the terminator were found
};
std::string writeGlueState(const GlueState& state);
GlueState readGlueState(const std::string& stream);

// One loaded plug-in instance of either format. Every call is made on the calling thread.
class GluePlugin {
public:
    virtual ~GluePlugin() = default;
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

// The VST3 instance also answers what only VST3 hosts ask.
class Vst3GluePlugin : public GluePlugin {
public:
    // The host's parameter id of parameter `index` (0..9).
    virtual uint32_t parameterId(uint32_t index) = 0;
    virtual double defaultNormalized(uint32_t index) = 0;
    virtual double toNormalized(uint32_t index, double plain) = 0;
    virtual double toPlain(uint32_t index, double normalized) = 0;
    // The MIDI mapping's answer for a bus, channel and controller: -1 for none, else the id.
    virtual long midiMapping(int32_t bus, int16_t channel, int16_t controller) = 0;
    // Processes `blocks` blocks of 256 frames, without output parameter changes when asked.
    virtual void process(int blocks, bool outputParameterChanges) = 0;
};

// How often a CLAP instance told its host that parameter values changed (over the process).
int clapHostValueRescans();

// Null when the binary cannot be loaded. The library stays loaded for the process.
std::unique_ptr<GluePlugin> loadClap(const std::string& path);
std::unique_ptr<Vst3GluePlugin> loadVst3(const std::string& path);

}  // namespace tolvane::gluetest
