// Writes the input as a preset sample file into a temporary data folder and reads it. A file
// that reads must describe itself exactly, and the sound must write back into a file that
// reads as the same sound.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <stdlib.h>

#include "fuzz_check.hpp"
#include "sounds/data_files.hpp"
#include "sounds/preset_sample_file.hpp"

namespace {

std::string& dataRoot() {
    static std::string root;
    return root;
}

void removeDataRoot() {
    std::error_code ignored;
    if (!dataRoot().empty()) std::filesystem::remove_all(dataRoot(), ignored);
}

bool sameSamples(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string pattern = (std::filesystem::temp_directory_path() / "tolvane-fuzz-XXXXXX").string();
    FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr);
    dataRoot() = pattern;
    setenv("XDG_DATA_HOME", pattern.c_str(), 1);
    std::atexit(removeDataRoot);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace tolvane;
    const std::string id = "fuzz-sample";
    FUZZ_CHECK(writeDataFile(presetSampleFileName(id), data, size));
    SoundData sound;
    if (!readPresetSampleFile(id, sound)) return 0;

    FUZZ_CHECK(sound.id == id);
    FUZZ_CHECK(!sound.left.empty());
    FUZZ_CHECK(sound.right.empty() || sound.right.size() == sound.left.size());
    FUZZ_CHECK(acceptableSoundRate(sound.sampleRate));
    const std::size_t sampleBytes = (sound.left.size() + sound.right.size()) * 4;
    FUZZ_CHECK(sampleBytes <= size);

    FUZZ_CHECK(writePresetSampleFile(sound));
    SoundData again;
    FUZZ_CHECK(readPresetSampleFile(id, again));
    FUZZ_CHECK(again.name == sound.name);
    FUZZ_CHECK(sameSamples(again.left, sound.left));
    FUZZ_CHECK(sameSamples(again.right, sound.right));
    FUZZ_CHECK(acceptableSoundRate(again.sampleRate));
    return 0;
}
