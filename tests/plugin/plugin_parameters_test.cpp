/*
 * Checks the parameter table and the two forms a parameter value takes. The plug-in instance
 * stores what the host sends in host form, without limiting it, and engineValueOf turns such a
 * value into the engine's form, where options are rounded, limited and mapped to their values. The
 * defaults are checked on both sides, since the same default can be a different number in each
 * form.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/parameters.hpp"
#include "plugin/plugin_core.hpp"

namespace tolvane {
namespace {

TEST(PluginParameters, StartAtTheirDefaultsAndStoreValuesUnclamped) {
    PluginCore core(48000.0);
    for (uint32_t i = 0; i < PARAM_COUNT; ++i) EXPECT_EQ(core.parameterValue(i), PARAMS[i].defaultValue) << i;
    core.setParameterValue(ParamWidth, 7.5f);  // beyond the range: stored as given
    EXPECT_EQ(core.parameterValue(ParamWidth), 7.5f);
    // The table has ten entries, so 10 is the first index outside it: setting it has no effect and
    // reading it gives 0.
    core.setParameterValue(10, 1.0f);  // no such parameter
    EXPECT_EQ(core.parameterValue(10), 0.0f);
    EXPECT_EQ(core.parameterValue(0xFFFFFFFFu), 0.0f);
}

TEST(PluginParameters, EngineValuesFollowTheMapping) {
    struct Case {
        int index;
        double value;
        double engine;
    };
    const Case cases[] = {
        {ParamMorph, 0.42, 0.42},
        {ParamSync, 0.0, 1.0},  // "Sync to song" follows the song
        {ParamSync, 1.0, 0.0},  // "Free"
        {ParamSync, 0.49, 1.0},
        {ParamSync, 0.5, 0.0},  // halves round away from zero
        {ParamSync, -3.0, 1.0},
        {ParamPlayMode, 1.0, 1.0},
        {ParamPlayMode, 1.5, 2.0},
        {ParamPlayMode, 9.0, 2.0},
        {ParamPlayMode, -1.0, 0.0},
        {ParamLengthUnit, 0.4, 0.0},
        {ParamLengthUnit, 0.5, 1.0},
        {ParamKeysTranspose, 1.0, 1.0},
        {ParamKeysTranspose, 0.0, 0.0},
        {ParamAttack, 1234.0, 1234.0},
        {ParamOutputLevel, -30.0, -30.0},
    };
    for (const Case& c : cases) EXPECT_EQ(engineValueOf(c.index, c.value), c.engine) << c.index << " " << c.value;
}

TEST(PluginParameters, DefaultEngineValuesMatchTheSettingsDefaults) {
    // The order is that of the table. Sync is 1 here, though its host default is position 0.
    const std::array<double, PARAM_COUNT> expected = {0, 1, 0, 0, 1, 5, 250, 1, 1, 0};
    EXPECT_EQ(defaultEngineParams(), expected);
}

TEST(PluginParameters, TableDescribesTheTenParameters) {
    const char* symbols[] = {"morph", "sync", "playMode", "lengthUnit", "keysTranspose",
                             "attack", "release", "mix", "width", "outputLevel"};
    for (int i = 0; i < PARAM_COUNT; ++i) {
        EXPECT_STREQ(PARAMS[static_cast<std::size_t>(i)].symbol, symbols[i]);
        EXPECT_EQ(paramIndexOfSymbol(symbols[i], std::strlen(symbols[i])), i);
    }
    // The symbol lookup respects case, takes the length separately and gives -1 when nothing
    // matches.
    EXPECT_EQ(paramIndexOfSymbol("Mix", 3), -1);
    EXPECT_STREQ(PARAMS[ParamSync].options[0].label, "Sync to song");
    EXPECT_STREQ(PARAMS[ParamPlayMode].options[1].label, "Ping-pong");
    EXPECT_TRUE(PARAMS[ParamAttack].logarithmic);
    EXPECT_STREQ(PARAMS[ParamOutputLevel].unit, "dB");
}

}  // namespace
}  // namespace tolvane
