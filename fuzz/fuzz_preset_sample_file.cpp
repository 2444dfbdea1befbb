// Any bytes as the content of a preset sample file. Content that reads must describe itself
// exactly, and the sound must write back into content that reads as the same sound. The file
// itself is left out (the data folder's reads and writes have tests of their own), so that each
// input costs no file work.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_check.hpp"
#include "sounds/preset_sample_file.hpp"
#include "sounds/sound_data.hpp"

namespace {

bool sameSamples(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace tolvane;
    const std::string id = "fuzz-sample";
    SoundData sound;
    if (!parsePresetSampleFile(id, data, size, sound)) return 0;

    FUZZ_CHECK(sound.id == id);
    FUZZ_CHECK(!sound.left.empty());
    FUZZ_CHECK(sound.right.empty() || sound.right.size() == sound.left.size());
    FUZZ_CHECK(acceptableSoundRate(sound.sampleRate));
    const std::size_t sampleBytes = (sound.left.size() + sound.right.size()) * 4;
    FUZZ_CHECK(sampleBytes <= size);

    const std::string content = presetSampleFileContent(sound);
    FUZZ_CHECK(!content.empty());
    SoundData again;
    FUZZ_CHECK(parsePresetSampleFile(id, reinterpret_cast<const uint8_t*>(content.data()), content.size(), again));
    FUZZ_CHECK(again.name == sound.name);
    FUZZ_CHECK(sameSamples(again.left, sound.left));
    FUZZ_CHECK(sameSamples(again.right, sound.right));
    FUZZ_CHECK(acceptableSoundRate(again.sampleRate));
    FUZZ_CHECK(presetSampleFileContent(again) == content);
    return 0;
}
