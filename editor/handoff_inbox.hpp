#pragma once
// The handoff inbox: sounds that Nimbrel leaves in a shared folder as "<id>.json" and
// "<id>-<n>.wav". Listing cleans up first (at most the 20 newest, none older than 7 days).
#include <cstdint>
#include <string>
#include <string_view>

#include "sounds/sound_data.hpp"

namespace tolvane {

// True for 1 to 60 characters: lowercase ASCII letters, one "-", ASCII digits. Any thread.
bool isHandoffId(std::string_view id);

// The handoff id a file name belongs to ("abc-12.json", "abc-12-3.wav"), or empty. Any thread.
std::string handoffIdOfFileName(std::string_view name);

// The id's time stamp: its digits as milliseconds, saturated to 64 bits. Any thread.
int64_t handoffTimeStamp(std::string_view id);

// Deletes what has to go (see the class comment), with `now` in Unix milliseconds. Editor thread.
void cleanUpHandoffs(const std::string& folder, int64_t now);

// One line per readable description, newest first: id, TAB, Base64 of the file, LF. Editor thread.
std::string listHandoffs(const std::string& folder);

// Reads "handoff-<id>-<n>" from "<id>-<n>.wav"; the sound's id becomes the sound id. False, with
// the reader's reason in `problem` when given (a sound over 10 minutes is refused from its
// header), when it cannot. Editor thread.
bool readHandoffSound(const std::string& folder, const std::string& soundId, SoundData& sound,
                      std::string* problem = nullptr);

// The system clock in Unix milliseconds. Any thread.
int64_t unixMilliseconds();

}  // namespace tolvane
