#pragma once
// The sound state text: the value of the states "source0" to "source7". Six lines joined by
// line feeds: id, base64 name, rate, channel count, base64 left samples, base64 right samples.
#include <functional>
#include <string>
#include <string_view>

#include "sounds/sound_data.hpp"

namespace tolvane {

// The state text of a sound; the empty text when left is empty. Any non-audio thread.
std::string writeSoundState(const SoundData& sound);

// As above; the empty text for no sound. Any non-audio thread.
std::string writeSoundState(const SoundRef& sound);

// Hands the text writeSoundState gives to write in pieces of at most 64 KiB, in order, without
// making the whole text; stops and returns false as soon as write does. Any non-audio thread.
bool writeSoundStateInPieces(const SoundData& sound, const std::function<bool(std::string_view)>& write);

// Reads a state text; an unacceptable text (fewer than five lines, a rate outside
// 8000..384000 Hz, a right channel whose byte count differs from the left one's) gives an
// empty sound: left empty, rate 48000. A sound whose stored id the editor's texts cannot carry
// (see isCarriableSoundId) is kept under the id replacementSoundId gives. Any non-audio thread.
SoundData readSoundState(std::string_view text);

// True for an id that fits into the editor's texts, which join fields with "|" and entries with
// line feeds and tabs: it holds none of those. Any thread.
bool isCarriableSoundId(std::string_view id);

// The id a sound stored under an id the editor's texts cannot carry is read with: "file-" and a
// base-36 hash of the stored id, the same at every load. Any thread.
std::string replacementSoundId(std::string_view id);

}  // namespace tolvane
