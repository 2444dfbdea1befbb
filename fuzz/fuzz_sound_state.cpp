// Reads arbitrary sound state texts. What is accepted must write back and read back as the same
// sound (the rate as its six-digit text form), and writing that again gives the same text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.hpp"
#include "sounds/sound_data.hpp"
#include "sounds/sound_state.hpp"

namespace {

bool sameSamples(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace tolvane;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const SoundData first = readSoundState(text);
    FUZZ_CHECK(first.right.empty() || first.right.size() == first.left.size());
    if (first.left.empty()) return 0;
    FUZZ_CHECK(acceptableSoundRate(first.sampleRate));

    const std::string written = writeSoundState(first);
    FUZZ_CHECK(!written.empty());
    const SoundData second = readSoundState(written);
    FUZZ_CHECK(second.id == first.id);
    FUZZ_CHECK(second.name == first.name);
    FUZZ_CHECK(acceptableSoundRate(second.sampleRate));
    FUZZ_CHECK(sameSamples(second.left, first.left));
    FUZZ_CHECK(sameSamples(second.right, first.right));
    FUZZ_CHECK(writeSoundState(second) == written);
    return 0;
}
