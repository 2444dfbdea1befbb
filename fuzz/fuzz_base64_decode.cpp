// Decodes arbitrary text and checks the lenient decoder against its own rules: the output
// length follows from the alphabet characters before the first zero byte, and the bytes
// survive an encode and decode.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.hpp"
#include "sounds/base64.hpp"

namespace {

bool inAlphabet(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<uint8_t> bytes = tolvane::base64Decode(text);

    std::size_t kept = 0;
    for (const char c : text) {
        if (c == '\0') break;
        if (inAlphabet(c)) ++kept;
    }
    FUZZ_CHECK(bytes.size() == kept * 6 / 8);

    const std::string encoded = tolvane::base64Encode(bytes.data(), bytes.size());
    FUZZ_CHECK(encoded.size() == (bytes.size() + 2) / 3 * 4);
    FUZZ_CHECK(tolvane::base64Decode(encoded) == bytes);

    // The input taken as bytes also round-trips.
    const std::string again = tolvane::base64Encode(data, size);
    const std::vector<uint8_t> back = tolvane::base64Decode(again);
    FUZZ_CHECK(back.size() == size && (size == 0 || std::memcmp(back.data(), data, size) == 0));
    return 0;
}
