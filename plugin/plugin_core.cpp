/*
 * Keeps the host's parameter values and state texts and passes settings and sounds on towards the
 * audio thread. A state key is tried as a slot name first, then as "patch" or "settings": patch
 * text is only stored, while settings are parsed, kept for readers and queued as pending. State
 * readers take the state lock alone, so they see the last value set, whether or not the audio
 * thread has picked it up.
 */
#include "plugin/plugin_core.hpp"

#include <cmath>
#include <cstring>
#include <utility>

#include "plugin/plugin_description.hpp"
#include "sounds/sound_state.hpp"

namespace tolvane {

PluginCore::PluginCore(double sampleRate) : engine_(sampleRate), sampleRate_(sampleRate) {
    for (int i = 0; i < PARAM_COUNT; ++i)
        params_[static_cast<std::size_t>(i)].store(PARAMS[static_cast<std::size_t>(i)].defaultValue);
    // the parameters start at their defaults, whose engine values are the settings' defaults
    engine_.setSettings(EngineSettings{});
}

PluginCore::~PluginCore() = default;

float PluginCore::parameterValue(uint32_t index) const {
    if (index >= static_cast<uint32_t>(PARAM_COUNT)) return 0.0f;
    return params_[index].load(std::memory_order_relaxed);
}

void PluginCore::setParameterValue(uint32_t index, float value) {
    if (index >= static_cast<uint32_t>(PARAM_COUNT)) return;
    params_[index].store(value, std::memory_order_relaxed);
}

std::string PluginCore::stateValue(const char* key) const {
    std::string text;
    useStateValue(key, [&text](std::string_view value) { text.assign(value); });
    return text;
}

void PluginCore::useStateValue(const char* key, const std::function<void(std::string_view)>& use) const {
    if (key == nullptr) return use({});
    const int slot = slotOfStateKey(key);
    // Stays held while `use` runs, so a callback that enters another method taking stateMutex_,
    // such as patchText, would deadlock.
    std::lock_guard<std::mutex> lock(stateMutex_);
    if (slot >= 0) {
        const SoundRef& sound = stateSlots_[static_cast<std::size_t>(slot)];
        // The slot's text is a temporary that ends with this statement, so `use` must copy what it
        // wants to keep, as stateValue does.
        return use(sound ? writeSoundState(*sound) : std::string());
    }
    if (std::strcmp(key, "patch") == 0) return use(patch_);
    if (std::strcmp(key, "settings") == 0) return use(settingsText_);
    use({});
}

bool PluginCore::slotStateSound(const char* key, SoundRef& sound) const {
    const int slot = key != nullptr ? slotOfStateKey(key) : -1;
    if (slot < 0) return false;
    std::lock_guard<std::mutex> lock(stateMutex_);
    sound = stateSlots_[static_cast<std::size_t>(slot)];
    return true;
}

void PluginCore::setStateValue(const char* key, const char* value) {
    if (key == nullptr) return;
    if (value == nullptr) value = "";
    releaseRetiredSounds();
    const int slot = slotOfStateKey(key);
    if (slot >= 0) {
        setSourceSoundFromState(slot, value);
    } else if (std::strcmp(key, "patch") == 0) {
        std::lock_guard<std::mutex> lock(stateMutex_);
        patch_ = value;
    } else if (std::strcmp(key, "settings") == 0) {
        // parse outside the locks; the record is copied in under them
        EngineSettings parsed = parseEngineSettingsState(value);
        std::lock_guard<std::mutex> lock(stateMutex_);
        settingsText_ = value;
        stateSettings_ = parsed;
        // Taken after the state lock, as in loadFactoryProgram; the opposite order in one place
        // could deadlock the two.
        std::lock_guard<std::mutex> handoff(handoffMutex_);
        // A second settings text set before the pick-up replaces the first, so the audio thread
        // gets only the latest.
        pendingSettings_ = parsed;
        settingsPending_ = true;
    }
}

void PluginCore::setSourceSoundFromState(int slot, const char* value) {
    SoundData sound = readSoundState(value);
    // A text that gives no left samples empties the slot instead of storing a sound without
    // frames.
    if (sound.left.empty()) {
        setSourceSound(static_cast<uint32_t>(slot), nullptr);
        return;
    }
    setSourceSound(static_cast<uint32_t>(slot), std::make_shared<const SoundData>(std::move(sound)));
}

std::string PluginCore::patchText() const {
    std::lock_guard<std::mutex> lock(stateMutex_);
    return patch_;
}

EngineSettings PluginCore::stateSettings() const {
    std::lock_guard<std::mutex> lock(stateMutex_);
    return stateSettings_;
}

void PluginCore::sampleRateChanged(double rate) {
    sampleRate_.store(rate, std::memory_order_relaxed);
    engine_.setSampleRate(rate);
}

}  // namespace tolvane
