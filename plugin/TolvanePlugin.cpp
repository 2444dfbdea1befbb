#include "plugin/TolvanePlugin.hpp"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/host_symbol.hpp"
#include "plugin/plugin_description.hpp"
#include "sounds/sound_state.hpp"

#ifndef TOLVANE_HOME_PAGE
#define TOLVANE_HOME_PAGE ""
#endif

START_NAMESPACE_DISTRHO

using tolvane::PARAMS;
using tolvane::STATES;

TolvanePlugin::TolvanePlugin()
    : Plugin(tolvane::PARAM_COUNT, factoryProgramCount(), tolvane::STATE_COUNT), PluginCore(getSampleRate()) {
    playFirstProgram();
    // a test host that exports this function sees every MIDI message the glue delivers
    setMidiProbe(reinterpret_cast<MidiProbe>(tolvane::hostProgramSymbol("tolvane_glue_midi_probe")));
}

const char* TolvanePlugin::getLabel() const { return tolvane::PLUGIN_NAME; }
const char* TolvanePlugin::getDescription() const { return tolvane::PLUGIN_DESCRIPTION; }
const char* TolvanePlugin::getMaker() const { return tolvane::PLUGIN_MAKER; }
const char* TolvanePlugin::getHomePage() const { return TOLVANE_HOME_PAGE; }
const char* TolvanePlugin::getLicense() const { return tolvane::PLUGIN_LICENSE; }
uint32_t TolvanePlugin::getVersion() const {
    return d_version(tolvane::PLUGIN_VERSION_MAJOR, tolvane::PLUGIN_VERSION_MINOR, tolvane::PLUGIN_VERSION_MICRO);
}
int64_t TolvanePlugin::getUniqueId() const { return tolvane::PLUGIN_UNIQUE_ID; }

void TolvanePlugin::initAudioPort(bool input, uint32_t index, AudioPort& port) {
    if (input && index < tolvane::INPUT_PORTS.size()) {
        port.hints = kAudioPortIsSidechain;
        port.name = tolvane::INPUT_PORTS[index].name;
        port.symbol = tolvane::INPUT_PORTS[index].symbol;
        port.groupId = kPortGroupStereo;
        return;
    }
    Plugin::initAudioPort(input, index, port);
}

void TolvanePlugin::initParameter(uint32_t index, Parameter& parameter) {
    if (index >= PARAMS.size()) return;
    const tolvane::ParamInfo& info = PARAMS[index];
    parameter.hints = kParameterIsAutomatable;
    if (info.integer) parameter.hints |= kParameterIsInteger;
    if (info.logarithmic) parameter.hints |= kParameterIsLogarithmic;
    parameter.name = info.name;
    parameter.shortName = info.name;
    parameter.symbol = info.symbol;
    parameter.unit = info.unit;
    parameter.ranges.def = info.defaultValue;
    parameter.ranges.min = info.minimum;
    parameter.ranges.max = info.maximum;
    if (info.optionCount > 0) {
        parameter.enumValues.count = static_cast<uint8_t>(info.optionCount);
        parameter.enumValues.restrictedMode = true;
        auto* values = new ParameterEnumerationValue[info.optionCount];
        for (int i = 0; i < info.optionCount; ++i) {
            values[i].value = info.options[static_cast<std::size_t>(i)].value;
            values[i].label = info.options[static_cast<std::size_t>(i)].label;
        }
        parameter.enumValues.values = values;
    }
}

void TolvanePlugin::initState(uint32_t index, State& state) {
    if (index >= STATES.size()) return;
    state.key = STATES[index].key;
    state.label = STATES[index].label;
    state.hints = STATES[index].hints;
    state.defaultValue = "";
}

void TolvanePlugin::initProgramName(uint32_t index, String& programName) {
    programName = factoryProgramName(index).c_str();
}

float TolvanePlugin::getParameterValue(uint32_t index) const { return parameterValue(index); }
void TolvanePlugin::setParameterValue(uint32_t index, float value) { PluginCore::setParameterValue(index, value); }

String TolvanePlugin::getState(const char* key) const {
    // the framework's text takes over a block of its own: one copy of the value, not two
    char* block = nullptr;
    useStateValue(key, [&block](std::string_view value) {
        block = static_cast<char*>(std::malloc(value.size() + 1));
        if (block == nullptr) return;
        if (!value.empty()) std::memcpy(block, value.data(), value.size());
        block[value.size()] = '\0';
    });
    return block != nullptr ? String(block, false) : String();
}

bool TolvanePlugin::writeState(const char* key, bool (*write)(void* context, const char* piece, std::size_t size),
                               void* context) const {
    // a slot's sound text runs to tens of megabytes: it goes to the host in pieces
    tolvane::SoundRef sound;
    if (!slotStateSound(key, sound)) return false;
    if (sound)
        tolvane::writeSoundStateInPieces(*sound, [write, context](std::string_view piece) {
            return write(context, piece.data(), piece.size());
        });
    return true;
}
void TolvanePlugin::setState(const char* key, const char* value) { setStateValue(key, value); }

// Called by the framework from host threads only (the glue keeps program changes off the audio thread).
void TolvanePlugin::loadProgram(uint32_t index) { loadFactoryProgram(index); }

void TolvanePlugin::run(const float** inputs, float** outputs, uint32_t frames, const MidiEvent* midiEvents,
                        uint32_t midiEventCount) {
    const TimePosition& time = getTimePosition();
    beginBlock(time.bbt.beatsPerMinute, time.bbt.valid, time.playing, frames);
    for (uint32_t i = 0; i < midiEventCount; ++i) {
        const MidiEvent& event = midiEvents[i];
        const uint8_t* data = event.size > MidiEvent::kDataSize ? event.dataExt : event.data;
        addMidiMessage(event.frame, event.size, data, frames);
    }
    finishBlock(inputs[0], inputs[1], outputs[0], outputs[1], frames);
}

void TolvanePlugin::sampleRateChanged(double newSampleRate) { PluginCore::sampleRateChanged(newSampleRate); }

Plugin* createPlugin() { return new TolvanePlugin(); }

END_NAMESPACE_DISTRHO
