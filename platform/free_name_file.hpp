#pragma once
// Writes a new file under a name that is still free, never replacing an existing file.
#include <cstddef>
#include <cstdint>
#include <string>

namespace tolvane {

// The candidate name of attempt i (1-based): the name itself for 1, else the stem (before the
// last "."), a blank, i and the extension ("take.wav", "take 2.wav"). Any thread.
std::string freeNameCandidate(const std::string& name, unsigned attempt);

// Creates the first free candidate of 1000 in an existing folder (exclusive creation), writes
// all bytes and closes it. The full path, or empty on failure (a short write deletes the file).
// On Windows a name holding a character that file names cannot hold ("*/:<>?\| or a control
// character) creates nothing. Any non-audio thread.
std::string createFreeNameFile(const std::string& folder, const std::string& name, const uint8_t* data,
                               std::size_t size);

}  // namespace tolvane
