// Feeds the input to the settings parser as plain text and as a base64 state value, and checks
// that the result is always a usable EngineSettings.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/engine_settings.hpp"
#include "fuzz_check.hpp"

namespace {

void checkUsable(const tolvane::EngineSettings& s) {
    using namespace tolvane;
    FUZZ_CHECK(s.sourceCount >= 2 && s.sourceCount <= SLOT_COUNT);
    FUZZ_CHECK(s.transitionCount >= 1 && s.transitionCount <= MAX_TRANSITIONS);
    FUZZ_CHECK(s.transitionCount <= s.sourceCount - 1);
    for (const double value : s.params) FUZZ_CHECK(std::isfinite(value));
    for (const TransitionSettings& t : s.transitions) {
        FUZZ_CHECK(t.length >= 0.05);
        FUZZ_CHECK(t.type >= Crossfade && t.type <= Rhythmic);
        FUZZ_CHECK(t.tableLength >= 2 && t.tableLength <= TABLE_CAPACITY);
        for (int i = t.tableLength; i < TABLE_CAPACITY; ++i) FUZZ_CHECK(t.table[static_cast<std::size_t>(i)] == 0.0f);
        for (int i = 0; i < t.tableLength; ++i) FUZZ_CHECK(std::isfinite(t.table[static_cast<std::size_t>(i)]));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    checkUsable(tolvane::parseEngineSettings(text));
    checkUsable(tolvane::parseEngineSettingsState(text));
    return 0;
}
