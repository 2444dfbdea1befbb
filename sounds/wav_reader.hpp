#pragma once
// Reads WAV files: 16- and 24-bit PCM and 32-bit float, mono or stereo (more channels: the first two).
#include <cstddef>
#include <cstdint>
#include <string>

#include "sounds/sound_data.hpp"

namespace tolvane {

// The longest sound read (the offline render's own limit): a longer one is refused from its
// header, before any sample is read, with TOO_LONG as the reason.
constexpr double MAX_SOUND_SECONDS = 600.0;
constexpr const char* TOO_LONG = "the sound is longer than 10 minutes, the longest Tolvane takes";

// Fills left, right (empty for mono) and sampleRate of `sound` from WAV bytes; false with a
// short reason in `problem` (when given) for anything it cannot read. Any non-audio thread.
bool readWav(const uint8_t* data, std::size_t size, SoundData& sound, std::string* problem = nullptr);

// The same for a regular file on disk (UTF-8 path); anything else (a folder, a pipe) is refused
// without blocking. Any non-audio thread.
bool readWavFile(const std::string& path, SoundData& sound, std::string* problem = nullptr);

}  // namespace tolvane
