#pragma once
// What loading a factory preset from the host gives: the same as the editor's factory preset
// load, so every source that plays the user's own sound keeps it (with its region, loop, gain
// and pitch) and only the rest comes from the preset.
#include <array>
#include <cstdint>
#include <string>

#include "engine/engine_settings.hpp"
#include "engine/parameters.hpp"
#include "plugin/patch_settings.hpp"
#include "sounds/sound_data.hpp"

namespace tolvane {

struct ProgramLoad {
    std::string patchState;     // the "patch" state: base64 of {patch, presetName, category, edited}
    std::string settingsState;  // the "settings" state: base64 of the patch's settings text
    EngineSettings settings;    // the settings text, parsed
    std::array<float, PARAM_COUNT> parameters{};        // host values
    std::array<SoundRef, SLOT_COUNT> sounds{};          // slot n plays source n
};

// The patch a factory preset gives over the current one: the preset's patch, with each source of
// the current patch that plays an own sound (an id not of a built-in sound) put in at its
// position, or appended when the preset has fewer sources. Any thread.
Json mergeFactoryPatch(const Json& presetPatch, const Json& currentPatch);

// The patch inside a "patch" state text; an empty object when it holds none. Any thread.
Json patchOfState(const std::string& patchState);

// Builds the load of factory program `index` over the current "patch" state and slots; false
// for an unknown index. When the state holds no patch, a slot with an own sound counts as a
// source of that sound. Any non-audio thread.
bool buildProgramLoad(uint32_t index, const std::string& currentPatchState,
                      const std::array<SoundRef, SLOT_COUNT>& currentSlots, ProgramLoad& out);

}  // namespace tolvane
