#pragma once
// Preset sample files "preset-sample-<id>.bin" in the data folder: a five-line text header
// ("SDS1", rate, channel count, frame count, base64 name) followed by the samples as
// 32-bit little-endian floats, left channel first.
#include <string>

#include "sounds/sound_data.hpp"

namespace tolvane {

// True for an id of 1 to 100 characters from the base64url alphabet (A-Z a-z 0-9 - _),
// the only ids that can have a preset sample file. Any thread.
bool isPresetSampleId(const std::string& id);

// The data folder file name of a preset sample id (not checked). Any thread.
std::string presetSampleFileName(const std::string& id);

// The complete file content for a sound, or the empty text when its id is not a preset
// sample id or it has no samples. Any thread.
std::string presetSampleFileContent(const SoundData& sound);

// Reads a preset sample file's content into sound (id set to the given id); true only for a
// complete file with a frame count above 0, an exact length and a rate of 8000..384000 Hz.
// On false the sound may be partly filled and is to be thrown away. Any thread.
bool parsePresetSampleFile(const std::string& id, const uint8_t* data, std::size_t size, SoundData& sound);

// Writes the sound's preset sample file, replacing an existing one; true when the whole file
// was written and closed. Fails for an invalid id or a sound without samples. Any non-audio thread.
bool writePresetSampleFile(const SoundData& sound);

// Reads the preset sample file of an id into sound; true when a complete, acceptable file
// was read (see parsePresetSampleFile). Any non-audio thread.
bool readPresetSampleFile(const std::string& id, SoundData& sound);

}  // namespace tolvane
