// Factory programs chosen by the host: the whole load is prepared first, then handed over in one
// pass under the locks, so the audio thread takes the settings and every sound of the preset at
// the same block.
#include <utility>

#include "plugin/factory_programs.hpp"
#include "plugin/plugin_core.hpp"
#include "plugin/program_load.hpp"

namespace tolvane {

uint32_t PluginCore::factoryProgramCount() { return static_cast<uint32_t>(factoryPrograms().size()); }

std::string PluginCore::factoryProgramName(uint32_t index) {
    const std::vector<FactoryProgram>& programs = factoryPrograms();
    return index < programs.size() ? programs[index].name : std::string();
}

bool PluginCore::loadFactoryProgram(uint32_t index) {
    std::string patch;
    std::array<SoundRef, SLOT_COUNT> slots;
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        patch = patch_;
        slots = stateSlots_;
    }
    ProgramLoad load;
    if (!buildProgramLoad(index, patch, slots, load)) return false;

    releaseRetiredSounds();
    std::array<SoundRef, SLOT_COUNT> overwritten;
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        patch_ = std::move(load.patchState);
        settingsText_ = std::move(load.settingsState);
        stateSettings_ = load.settings;
        std::lock_guard<std::mutex> handoff(handoffMutex_);
        pendingSettings_ = load.settings;
        settingsPending_ = true;
        for (std::size_t slot = 0; slot < stateSlots_.size(); ++slot) {
            if (stateSlots_[slot] == load.sounds[slot]) continue;
            stateSlots_[slot] = load.sounds[slot];
            overwritten[slot] = std::move(pendingSlots_[slot]);
            pendingSlots_[slot] = std::move(load.sounds[slot]);
            slotPending_[slot] = true;
        }
        for (std::size_t i = 0; i < params_.size(); ++i) params_[i].store(load.parameters[i], std::memory_order_relaxed);
    }
    // pending sounds the audio thread never took are released here, outside the locks
    return true;
}

}  // namespace tolvane
