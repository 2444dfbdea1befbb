// Every factory preset rendered offline at 44.1, 48 and 96 kHz holds nothing above its sources'
// band: no 10 ms window whose energy above the band comes within 20 dB of the window's whole.
#include <gtest/gtest.h>

#include "preset_measures.hpp"

namespace tolvane::tools {
namespace {

TEST(FactoryPresetsBand, NoWindowComesNearTheBandAboveTheSources) {
    std::vector<std::string> names;
    std::string problem;
    ASSERT_TRUE(factoryPresetNames(names, problem)) << problem;
    ASSERT_EQ(names.size(), 16u);
    for (const std::string& name : names) {
        for (const double rate : {44100.0, 48000.0, 96000.0}) {
            PresetMeasures m;
            ASSERT_TRUE(measureFactoryPreset(name, rate, 0.0, 1.0, m, problem)) << problem;
            if (!m.render.bandMeasured) continue;  // the band reaches half the rate: nothing lies above it
            EXPECT_LT(m.render.worstBandDb, -20.0)
                << name << " at " << rate << " Hz: " << m.render.windowsNearBand << " of " << m.render.windowsJudged
                << " windows, the worst at " << m.render.worstBandSeconds << " s, above " << m.bandEdgeHz << " Hz";
        }
    }
}

}  // namespace
}  // namespace tolvane::tools
