// Random file texts into the window storage reader: what it reads writes back and reads the same.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "editor/window_storage.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const tolvane::WindowStorage entries = tolvane::parseWindowStorage(text);
    for (const auto& [key, value] : entries) {
        FUZZ_CHECK(key.find('\t') == std::string::npos && key.find('\n') == std::string::npos);
        FUZZ_CHECK(value.find('\n') == std::string::npos);
    }
    const std::string written = tolvane::formatWindowStorage(entries);
    FUZZ_CHECK(tolvane::parseWindowStorage(written) == entries);
    return 0;
}
