// Random bytes into the WAV reader: it either fails or gives a usable sound.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.hpp"
#include "sounds/wav_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    tolvane::SoundData sound;
    std::string problem;
    if (tolvane::readWav(data, size, sound, &problem)) {
        FUZZ_CHECK(!sound.left.empty());
        FUZZ_CHECK(sound.right.empty() || sound.right.size() == sound.left.size());
        FUZZ_CHECK(sound.sampleRate >= 8000.0 && sound.sampleRate <= 384000.0);
        FUZZ_CHECK(sound.left.size() <= size);
    }
    return 0;
}
