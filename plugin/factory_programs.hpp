#pragma once
// The factory presets as the plug-in offers them to hosts (programs): read once from the files
// the build embeds, with the built-in sounds they play.
#include <string>
#include <vector>

#include "plugin/patch_settings.hpp"
#include "sounds/sound_data.hpp"

namespace tolvane {

struct FactoryProgram {
    std::string name;
    std::string category;
    Json patch;
};

// The factory presets in their order, read on first use and kept. Any non-audio thread.
const std::vector<FactoryProgram>& factoryPrograms();

// The built-in sound with this id ("sound-preset-" and the file's stem), decoded on first use
// and kept for the life of the process; null for any other id. Any non-audio thread.
SoundRef builtInSound(const std::string& id);

// True for the ids of built-in sounds: every other id is the user's own sound. Any thread.
bool isBuiltInSoundId(const std::string& id);

}  // namespace tolvane
