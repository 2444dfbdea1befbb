#pragma once
// The sound state text: the value of the states "source0" to "source7". Six lines joined by
// line feeds: id, base64 name, rate, channel count, base64 left samples, base64 right samples.
#include <string>
#include <string_view>

#include "sounds/sound_data.hpp"

namespace tolvane {

// The state text of a sound; the empty text when left is empty. Any non-audio thread.
std::string writeSoundState(const SoundData& sound);

// As above; the empty text for no sound. Any non-audio thread.
std::string writeSoundState(const SoundRef& sound);

// Reads a state text; an unacceptable text (fewer than five lines, a rate outside
// 8000..384000 Hz, a right channel whose byte count differs from the left one's) gives an
// empty sound: left empty, rate 48000. Any non-audio thread.
SoundData readSoundState(std::string_view text);

}  // namespace tolvane
