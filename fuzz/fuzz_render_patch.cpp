// Any text as the patch file of tolvane-render: it is refused, or it gives a settings text that
// the engine reads back with every source and transition, and a length in beats that is a number.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/engine_settings.hpp"
#include "fuzz_check.hpp"
#include "plugin/patch_settings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace tolvane;
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (!withinJsonDepth(text)) return 0;
    const Json patch = Json::parse(text, nullptr, false);
    if (patch.is_discarded()) return 0;

    const std::string settingsText = patchSettingsText(patch);
    FUZZ_CHECK(!settingsText.empty() && settingsText.back() != '\n');
    const EngineSettings settings = parseEngineSettings(settingsText);
    Json normalised = patch;
    normalisePatch(normalised);
    FUZZ_CHECK(normalised["sources"].size() >= 2 && normalised["sources"].size() <= 8);
    FUZZ_CHECK(settings.sourceCount == static_cast<int>(normalised["sources"].size()));
    FUZZ_CHECK(settings.transitionCount == settings.sourceCount - 1);
    for (int k = 0; k < settings.transitionCount; ++k) {
        const TransitionSettings& transition = settings.transitions[static_cast<std::size_t>(k)];
        FUZZ_CHECK(transition.tableLength == CURVE_TABLE_SIZE);
        FUZZ_CHECK(transition.length >= 0.05);
    }
    const double beats = patchTotalBeats(patch, 120.0);
    FUZZ_CHECK(!std::isnan(beats) && beats > 0.0);
    return 0;
}
