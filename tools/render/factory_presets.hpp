#pragma once
// The factory presets and built-in sounds as the tools read them: presets/factory-presets.json
// and presets/sounds/*.wav, the same files the editor page embeds.
#include <string>
#include <vector>

#include "plugin/patch_settings.hpp"

namespace tolvane::tools {

struct FactoryPreset {
    std::string name;
    std::string category;
    std::string tag;
    Json patch;
};

// The presets folder: $TOLVANE_PRESETS_DIR when set, else the one of the source tree this was
// built from. Any thread.
std::string presetsFolder();

// Reads the presets of <folder>/factory-presets.json in their order; false with a reason. Any thread.
bool loadFactoryPresets(const std::string& folder, std::vector<FactoryPreset>& presets, std::string& problem);

// The preset with exactly this name, else the only one whose name matches ignoring letter case;
// null when none (or several) match. Any thread.
const FactoryPreset* findFactoryPreset(const std::vector<FactoryPreset>& presets, const std::string& name);

// The built-in sound file a source's `sample` names (by `file`, else by a "sound-preset-" id),
// or "" when it names none. Any thread.
std::string builtInSoundFile(const std::string& folder, const Json& sample);

}  // namespace tolvane::tools
