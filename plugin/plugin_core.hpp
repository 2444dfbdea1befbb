#pragma once
// Everything the plug-in does, without the framework: parameters, states, source slots and their
// hand-over to the audio thread, the sidechain recorder, the monitor and the block loop.
// TolvanePlugin (the framework's plug-in class) derives from it and only forwards.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine_settings.hpp"
#include "engine/morph_engine.hpp"
#include "engine/note_event.hpp"
#include "engine/parameters.hpp"
#include "plugin/editor_note_queue.hpp"
#include "plugin/monitor_snapshot.hpp"
#include "plugin/offline_render.hpp"
#include "sounds/sound_data.hpp"

namespace tolvane {

class PluginCore {
public:
    static constexpr uint32_t MAX_BLOCK_EVENTS = 512;

    // Builds the core for the framework's current sample rate. Host thread.
    explicit PluginCore(double sampleRate);
    ~PluginCore();
    PluginCore(const PluginCore&) = delete;
    PluginCore& operator=(const PluginCore&) = delete;

    // ---- parameters (atomic; any thread) ----
    // The stored value; 0 for an index above 9. Any thread.
    float parameterValue(uint32_t index) const;
    // Stores the value unchanged; an index above 9 is ignored. Host threads.
    void setParameterValue(uint32_t index, float value);

    // ---- states ----
    // The text of a state key; the empty text for unknown keys and empty slots. Host threads.
    std::string stateValue(const char* key) const;
    // Hands the text stateValue gives to `use`, under the state lock, without copying it first
    // (a patch may be long). Host threads.
    void useStateValue(const char* key, const std::function<void(std::string_view)>& use) const;
    // For a slot's state key: true, with the slot's state-side sound (empty for an empty slot);
    // false for any other key. Host threads.
    bool slotStateSound(const char* key, SoundRef& sound) const;
    // Takes a state from the host (a null value reads as empty). Host threads, never audio.
    void setStateValue(const char* key, const char* value);
    // The patch text as last set. Any non-audio thread.
    std::string patchText() const;
    // The settings parsed from the last "settings" state. Any non-audio thread.
    EngineSettings stateSettings() const;
    // The last host tempo seen by the block loop. Any thread.
    double lastHostTempo() const { return lastTempo_.load(std::memory_order_relaxed); }

    // ---- factory programs (plugin/program_change.cpp) ----
    // How many factory presets the host can choose from. Any non-audio thread.
    static uint32_t factoryProgramCount();
    // The name of a factory preset; empty for an unknown index. Any non-audio thread.
    static std::string factoryProgramName(uint32_t index);
    // Loads a factory preset as the editor does (own sounds stay): patch and settings states,
    // the ten parameters and the sounds, all taken by the audio thread at one block. False for an
    // unknown index. Host threads, never the audio thread.
    bool loadFactoryProgram(uint32_t index);
    // What a fresh instance plays before any state is restored: the first factory program ("Voice
    // to Loop"), loaded as if chosen from the host's program list, its states and parameters too.
    // A restore that follows replaces all of it before the audio thread's first block takes it.
    // Once, as the framework builds the plug-in; host thread.
    void playFirstProgram() { loadFactoryProgram(0); }

    // ---- source slots ----
    // Puts a sound (or nothing) into a slot and queues it for the audio thread. Non-audio threads.
    void setSourceSound(uint32_t slot, SoundRef sound);
    // Empties a slot; above 7 ignored. Non-audio threads.
    void clearSourceSound(uint32_t slot);
    // Puts a sound handed over whole, cut to 60 seconds; above 7 ignored. Non-audio threads.
    void putTransferredSound(uint32_t slot, SoundData&& sound);
    // Points a slot at the sound with this id (another slot's or a preset sample file). Non-audio threads.
    bool useSourceSound(uint32_t slot, const std::string& id);
    // The first slot's sound with this id, or empty. Non-audio threads.
    SoundRef findSourceSound(const std::string& id) const;
    // The eight slots' ids joined by "|". Non-audio threads.
    std::string sourceSoundIds() const;
    // The state-side sound of a slot, or empty. Non-audio threads.
    SoundRef sourceSound(uint32_t slot) const;
    // Drops the sounds the audio thread has let go. Non-audio threads.
    void releaseRetiredSounds();

    // ---- editor and monitor ----
    // Queues a note from the editor (velocity 0 is a note off). Editor thread only.
    bool pushEditorNote(int32_t note, float velocity) { return editorNotes_.push(note, velocity); }
    // Copies the published snapshot when its sequence differs from lastSeen. Editor thread.
    bool readMonitor(uint32_t lastSeen, MonitorSnapshot& out, uint32_t& sequence) const;

    // ---- sidechain recorder ----
    // Starts a new recording of up to 60 seconds, dropping any former one. Non-audio threads.
    void startSidechainRecording();
    // Moves the recording out; false when it held no frames. Non-audio threads.
    bool takeSidechainRecording(SoundData& take);
    // Drops the recording. Non-audio threads.
    void cancelSidechainRecording();

    // ---- offline render (plugin/offline_render.cpp) ----
    // Renders the state-side settings with the current parameter values and the state-side
    // slots, at the current rate and last host tempo; false when it cannot. Editor thread.
    bool renderCurrentMorph(double beats, RenderResult& out, const RenderProgress& progress = nullptr);
    // Renders a settings text (its own parameter values) with the given sounds, at the current
    // rate and last host tempo; false when it cannot. Editor thread.
    bool renderSettingsText(double beats, const std::string& settingsText, const RenderSounds& sounds,
                            RenderResult& out, const RenderProgress& progress = nullptr);

    // ---- audio ----
    // Takes a new sample rate; never while a block runs. Host thread.
    void sampleRateChanged(double rate);
    // Starts a block: tempo, hand-off, parameters, editor notes. Audio thread.
    void beginBlock(double hostTempo, bool tempoValid, bool hostPlaying, uint32_t frames);
    // Adds one host MIDI message of the block (ignored once 512 events are listed). Audio thread.
    void addMidiMessage(uint32_t frame, uint32_t size, const uint8_t* data, uint32_t frames);
    // Ends a block: recorder, monitor and render into the two outputs. Audio thread.
    void finishBlock(const float* inputLeft, const float* inputRight, float* outLeft, float* outRight,
                     uint32_t frames);
    // Picks up pending settings and sounds if the hand-off lock is free. Audio thread.
    bool takePendingSounds(MorphEngine& engine);

    // Read-only view of the block's events, for tests. Audio thread.
    const NoteEvent* blockEvents() const { return events_.data(); }
    uint32_t blockEventCount() const { return eventCount_; }

    // Called with every MIDI message handed to addMidiMessage, as it came, before it is read: a
    // test host sees what the framework's glue delivers. Audio thread.
    using MidiProbe = void (*)(uint32_t frame, uint32_t size, const uint8_t* data);
    // Sets the probe (null: none, the default). Before processing starts, host thread.
    void setMidiProbe(MidiProbe probe) { midiProbe_ = probe; }

private:
    void setSourceSoundFromState(int slot, const char* value);
    void appendSidechainBlock(const float* left, const float* right, uint32_t frames);
    void updateMonitor(const float* left, const float* right, uint32_t frames);
    void addEvent(int32_t kind, uint32_t frame, int32_t note, double velocity, int32_t channel = 0,
                  int32_t value = 0);

    // state lock: state-side slots, patch text, settings text and parsed settings
    mutable std::mutex stateMutex_;
    std::array<SoundRef, SLOT_COUNT> stateSlots_{};
    std::string patch_;
    std::string settingsText_;
    EngineSettings stateSettings_{};

    // hand-off lock: pending settings, pending and retired slots; audio-side slots under it too
    mutable std::mutex handoffMutex_;
    EngineSettings pendingSettings_{};
    bool settingsPending_ = false;
    std::array<SoundRef, SLOT_COUNT> pendingSlots_{};
    std::array<bool, SLOT_COUNT> slotPending_{};
    std::array<SoundRef, SLOT_COUNT> retiredSlots_{};
    std::array<SoundRef, SLOT_COUNT> audioSlots_{};

    MorphEngine engine_;
    std::array<std::atomic<float>, PARAM_COUNT> params_;
    EditorNoteQueue editorNotes_;
    std::array<NoteEvent, MAX_BLOCK_EVENTS> events_{};
    uint32_t eventCount_ = 0;
    MidiProbe midiProbe_ = nullptr;

    // recorder lock
    mutable std::mutex recorderMutex_;
    std::vector<float> recordLeft_, recordRight_;
    std::size_t recordPosition_ = 0;
    bool recordActive_ = false;

    // monitor lock guards the published snapshot and its sequence
    mutable std::mutex monitorMutex_;
    MonitorSnapshot published_{};
    uint32_t sequence_ = 0;
    MonitorSnapshot working_{};
    uint64_t monitorFrames_ = 0;
    float inputPeakLeft_ = 0.0f, inputPeakRight_ = 0.0f;

    std::atomic<double> sampleRate_;
    std::atomic<double> lastTempo_{120.0};
    double blockTempo_ = 120.0;
    bool blockHostPlaying_ = false;
};

}  // namespace tolvane
