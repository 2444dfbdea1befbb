#pragma once
// The framework's plug-in class: describes ports, parameters and states from the tables and
// forwards everything else to PluginCore.
#include "DistrhoPlugin.hpp"
#include "plugin/plugin_core.hpp"

START_NAMESPACE_DISTRHO

class TolvanePlugin : public Plugin, public tolvane::PluginCore {
public:
    // Host thread.
    TolvanePlugin();

protected:
    const char* getLabel() const override;
    const char* getDescription() const override;
    const char* getMaker() const override;
    const char* getHomePage() const override;
    const char* getLicense() const override;
    uint32_t getVersion() const override;
    int64_t getUniqueId() const override;

    void initAudioPort(bool input, uint32_t index, AudioPort& port) override;
    void initParameter(uint32_t index, Parameter& parameter) override;
    void initState(uint32_t index, State& state) override;
    void initProgramName(uint32_t index, String& programName) override;

    float getParameterValue(uint32_t index) const override;
    void setParameterValue(uint32_t index, float value) override;
    String getState(const char* key) const override;
    bool writeState(const char* key, bool (*write)(void* context, const char* piece, std::size_t size),
                    void* context) const override;
    void setState(const char* key, const char* value) override;
    void loadProgram(uint32_t index) override;

    void run(const float** inputs, float** outputs, uint32_t frames, const MidiEvent* midiEvents,
             uint32_t midiEventCount) override;
    void sampleRateChanged(double newSampleRate) override;

private:
    DISTRHO_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TolvanePlugin)
};

END_NAMESPACE_DISTRHO
