#pragma once
// The files of presets/ as the build embeds them (cmake/EmbedFactoryPresets.cmake): the factory
// preset list and the built-in sounds, byte for byte.
#include <cstddef>

namespace tolvane {

struct EmbeddedFile {
    const char* name;  // the file name, without folders
    const unsigned char* data;
    std::size_t size;
};

// factory-presets.json. Any thread.
EmbeddedFile embeddedPresetsJson();

// The built-in sound files (sounds/*.wav), ended by an entry with a null name. Any thread.
const EmbeddedFile* embeddedSoundFiles();

}  // namespace tolvane
