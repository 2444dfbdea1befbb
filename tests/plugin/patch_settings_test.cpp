// The native patch rules against the shared vectors (the page's model must pass the same file),
// and the number form and coercions they rely on.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

#include "engine/engine_settings.hpp"
#include "plugin/patch_settings.hpp"

namespace tolvane {
namespace {

Json readVectors() {
    std::ifstream file(std::string(TOLVANE_SOURCE_DIR) + "/tests/vectors/patch-settings.json");
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return Json::parse(text, nullptr, false);
}

TEST(PatchVectors, EveryCaseGivesItsSettingsTextAndTotalBeats) {
    const Json vectors = readVectors();
    ASSERT_FALSE(vectors.is_discarded());
    ASSERT_GE(vectors["cases"].size(), 16u + 10u);
    for (const Json& c : vectors["cases"]) {
        const std::string name = c["name"].get<std::string>();
        EXPECT_EQ(patchSettingsText(c["patch"]), c["settings"].get<std::string>()) << name;
        EXPECT_DOUBLE_EQ(patchTotalBeats(c["patch"], c["tempo"].get<double>()), c["totalBeats"].get<double>()) << name;
    }
}

TEST(PatchVectors, TheEngineReadsEveryTextBackWhole) {
    const Json vectors = readVectors();
    for (const Json& c : vectors["cases"]) {
        const std::string text = c["settings"].get<std::string>();
        const EngineSettings settings = parseEngineSettings(text);
        Json patch = c["patch"];
        normalisePatch(patch);
        const std::string name = c["name"].get<std::string>();
        EXPECT_EQ(settings.sourceCount, static_cast<int>(patch["sources"].size())) << name;
        EXPECT_EQ(settings.transitionCount, static_cast<int>(patch["transitions"].size())) << name;
        for (int k = 0; k < settings.transitionCount; ++k)
            EXPECT_EQ(settings.transitions[static_cast<std::size_t>(k)].tableLength, CURVE_TABLE_SIZE) << name;
        // The playing values as the normalised patch holds them, or their defaults.
        const auto valueOr = [&patch](const char* key, double fallback) {
            return patch.contains(key) ? numberOf(patch[key]) : fallback;
        };
        EXPECT_EQ(settings.voices, static_cast<int32_t>(valueOr("voices", 1))) << name;
        EXPECT_EQ(settings.bendRange, valueOr("bendRange", 2)) << name;
        EXPECT_EQ(settings.mpe, valueOr("mpe", 0) != 0) << name;
        EXPECT_EQ(settings.glide, valueOr("glide", 0)) << name;
    }
}

TEST(PatchRules, NumbersAreWrittenInTheShortestPageForm) {
    const struct { double value; const char* text; } cases[] = {
        {0, "0"}, {-0.0, "0"}, {1, "1"}, {-2.5, "-2.5"}, {0.1, "0.1"}, {1e-7, "1e-7"}, {1.5e-7, "1.5e-7"},
        {0.000001, "0.000001"}, {123456789012345680000.0, "123456789012345680000"}, {1e21, "1e+21"},
        {std::pow(10.0, -0.3), "0.5011872336272722"}, {NAN, "0"}, {INFINITY, "0"}, {1.0 / 3, "0.3333333333333333"},
        {static_cast<double>(0.1f), "0.10000000149011612"},
    };
    for (const auto& c : cases) EXPECT_EQ(numberText(c.value), c.text) << c.value;
}

TEST(PatchRules, ValuesAreReadAsThePageReadsThem) {
    EXPECT_EQ(numberOf(Json(true)), 1.0);
    EXPECT_EQ(numberOf(Json(nullptr)), 0.0);
    EXPECT_EQ(numberOf(Json(" 2.5 ")), 2.5);
    EXPECT_EQ(numberOf(Json("")), 0.0);
    EXPECT_EQ(numberOf(Json("-Infinity")), -INFINITY);
    EXPECT_TRUE(std::isnan(numberOf(Json("2.5x"))));
    EXPECT_TRUE(std::isnan(numberOf(Json("inf"))));
    EXPECT_TRUE(std::isnan(numberOf(Json::object())));
    // texts and lists as Number() reads them
    const struct { Json value; double number; } cases[] = {
        {Json("0x10"), 16},      {Json("0X1f"), 31},    {Json("0b101"), 5},         {Json("0o17"), 15},
        {Json(" 1e3 "), 1000},   {Json(".5"), 0.5},     {Json("5."), 5},            {Json("+.5e-1"), 0.05},
        {Json::parse("[3]"), 3}, {Json::parse("[]"), 0}, {Json::parse("[[2.5]]"), 2.5}, {Json::parse("[null]"), 0},
        {Json::parse("[\"0x10\"]"), 16}, {Json::parse("[\" 4 \"]"), 4},
    };
    for (const auto& c : cases) EXPECT_EQ(numberOf(c.value), c.number) << c.value.dump();
    for (const char* notNumber : {"-0x10", "0x", "0xg", "1e", ".", "+", "1_0", "0b2", "[1,2]", "[true]", "[{}]", "[[1,2]]"}) {
        const Json value = notNumber[0] == '[' ? Json::parse(notNumber) : Json(notNumber);
        EXPECT_TRUE(std::isnan(numberOf(value))) << notNumber;
    }
    // a very long number is read without trouble
    EXPECT_EQ(numberOf(Json(std::string(200000, '0') + "3")), 3.0);
    EXPECT_EQ(numberOf(Json(std::string(200000, '9'))), INFINITY);
}

TEST(PatchRules, NestingDeeperThanALimitIsRefusedBeforeParsing) {
    EXPECT_TRUE(withinJsonDepth(std::string(MAX_JSON_DEPTH, '[')));
    EXPECT_FALSE(withinJsonDepth(std::string(MAX_JSON_DEPTH + 1, '[')));
    EXPECT_FALSE(withinJsonDepth("{\"sources\":" + std::string(500000, '[')));
    EXPECT_TRUE(withinJsonDepth("{\"name\":\"" + std::string(1000, '[') + "\\\"[\"}"));  // inside a text
}

TEST(PatchRules, CurveEvaluationFollowsTheBendLaw) {
    const Json steps = Json::parse("[[0,0,0],[249,0,0],[250,0.3333333333333333,0],[499,0.3333333333333333,0],"
                                   "[500,0.6666666666666666,0],[749,0.6666666666666666,0],[750,1,0],[1000,1,0]]");
    EXPECT_DOUBLE_EQ(evaluateCurve(steps, 249.5), 1.0 / 6);
    EXPECT_DOUBLE_EQ(evaluateCurve(steps, 250), 1.0 / 3);
    const Json exp = Json::parse("[[0,0,0.75],[1000,1,0]]");
    EXPECT_DOUBLE_EQ(evaluateCurve(exp, 500), std::pow(0.5, 4.0));
    const Json early = Json::parse("[[0,0,-0.5],[1000,1]]");
    EXPECT_DOUBLE_EQ(evaluateCurve(early, 500), 1.0 - std::pow(0.5, 3.0));
    EXPECT_EQ(evaluateCurve(exp, -5), 0.0);
    EXPECT_EQ(evaluateCurve(exp, 2000), 1.0);
}

TEST(PatchRules, CurveTableSmoothing) {
    const Json linear = Json::parse("[[0,0,0],[1000,1,0]]");
    const CurveTable sharp = curveTable(linear, Json(0));
    for (int k = 0; k < CURVE_TABLE_SIZE; ++k) EXPECT_FLOAT_EQ(sharp[static_cast<std::size_t>(k)], k / 256.0f);
    const CurveTable soft = curveTable(linear, Json(1));
    EXPECT_FLOAT_EQ(soft[0], 77.0f / 1024.0f);  // the mean of the first 155 fine values
    EXPECT_FLOAT_EQ(soft[128], 0.5f);
    EXPECT_FLOAT_EQ(soft[256], 1.0f - 77.0f / 1024.0f);
}

TEST(PatchRules, NormaliseLeavesTheCallersPatchAloneAndCopiesCurves) {
    const Json patch = Json::parse(R"({"sources":[{},{},{}],"transitions":[{"curve":[[0,0,0],[1000,1,0]]}],"own":7})");
    const Json before = patch;
    (void)patchSettingsText(patch);
    EXPECT_EQ(patch, before);
    Json normalised = patch;
    normalisePatch(normalised);
    ASSERT_EQ(normalised["transitions"].size(), 2u);
    EXPECT_EQ(normalised["transitions"][1]["curve"], normalised["transitions"][0]["curve"]);
    EXPECT_EQ(normalised["own"], 7);
}

TEST(PatchRules, NormaliseClampsThePlayValuesAPatchHoldsAndAddsNone) {
    Json patch = Json::parse(R"({"voices":"12.6","bendRange":null,"mpe":2,"glide":-1})");
    normalisePatch(patch);
    EXPECT_EQ(patch["voices"], 13);
    EXPECT_EQ(patch["bendRange"], 0);
    EXPECT_EQ(patch["mpe"], true);
    EXPECT_EQ(patch["glide"], 0);
    Json bare = Json::object();
    normalisePatch(bare);
    for (const char* key : {"voices", "bendRange", "mpe", "glide"}) EXPECT_FALSE(bare.contains(key)) << key;
    EXPECT_NE(patchSettingsText(bare).find("\nvoices 1\nbendRange 2\nmpe 0\nglide 0\nsource "), std::string::npos);
}

TEST(PatchRules, HostValuesCodeListsAsPositionsAndTogglesAsNumbers) {
    const struct { const char* patch; ParamIndex index; float host; } cases[] = {
        {"{}", ParamSync, 0.0f},                      // default 1, "Sync to song", is position 0
        {R"({"sync":0})", ParamSync, 1.0f},           // "Free"
        {R"({"sync":0.5})", ParamSync, 0.0f},         // no option: position 0
        {R"({"playMode":2})", ParamPlayMode, 2.0f},
        {R"({"lengthUnit":1})", ParamLengthUnit, 1.0f},
        {"{}", ParamKeysTranspose, 1.0f},
        {R"({"keysTranspose":false})", ParamKeysTranspose, 0.0f},
        {R"({"attack":"400"})", ParamAttack, 400.0f},
        {R"({"width":"wide"})", ParamWidth, 0.0f},    // not a number
        {"{}", ParamRelease, 250.0f},
        {R"({"outputLevel":-6.5})", ParamOutputLevel, -6.5f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(patchHostValues(Json::parse(c.patch))[c.index], c.host) << c.patch << " parameter " << c.index;
}

}  // namespace
}  // namespace tolvane
