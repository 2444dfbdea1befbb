#include "engine/engine_settings.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "sounds/base64.hpp"

namespace tolvane {
namespace {

std::string transitionLine(const std::string& head, int values) {
    std::string line = "transition " + head;
    for (int i = 0; i < values; ++i) line += " " + std::to_string(i) + ".5";
    return line;
}

std::string repeated(const std::string& line, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += line + "\n";
    return text;
}

void expectDefaultTransition(const TransitionSettings& t) {
    EXPECT_EQ(t.length, 4.0);
    EXPECT_EQ(t.type, Crossfade);
    EXPECT_EQ(t.tableLength, 2);
    EXPECT_EQ(t.table[0], 0.0f);
    EXPECT_EQ(t.table[1], 1.0f);
    EXPECT_EQ(t.table[2], 0.0f);
}

TEST(EngineSettings, EmptyTextGivesTheDefaults) {
    const EngineSettings s = parseEngineSettings("");
    EXPECT_EQ(s.params, defaultEngineParams());
    EXPECT_EQ(s.params[ParamRelease], 250.0);
    EXPECT_EQ(s.params[ParamSync], 1.0);
    EXPECT_EQ(s.sourceCount, 2);
    EXPECT_EQ(s.transitionCount, 1);
    expectDefaultTransition(s.transitions[0]);
    EXPECT_TRUE(s.sources[1].loop);
    EXPECT_EQ(s.sources[1].end, 1.0);
}

TEST(EngineSettings, ReadsAWrittenPatch) {
    const std::string text =
        "param morph 0.25\nparam playMode 2\nparam outputLevel -6.5\n"
        "source 0.1 0.9 0 0.5011872336272722 -12\nsource 0 1 1 1 7\nsource 0 1 1 1 0\n"
        "transition 2.5 3 0 0.5 1\ntransition 0.05 1 " + std::string("1 0");
    const EngineSettings s = parseEngineSettings(text);
    EXPECT_EQ(s.params[ParamMorph], 0.25);
    EXPECT_EQ(s.params[ParamPlayMode], 2.0);
    EXPECT_EQ(s.params[ParamOutputLevel], -6.5);
    EXPECT_EQ(s.sourceCount, 3);
    EXPECT_EQ(s.sources[0].start, 0.1);
    EXPECT_EQ(s.sources[0].end, 0.9);
    EXPECT_FALSE(s.sources[0].loop);
    EXPECT_EQ(s.sources[0].gainFactor, 0.5011872336272722);
    EXPECT_EQ(s.sources[0].pitch, -12.0);
    EXPECT_EQ(s.sources[1].pitch, 7.0);
    EXPECT_EQ(s.transitionCount, 2);
    EXPECT_EQ(s.transitions[0].length, 2.5);
    EXPECT_EQ(s.transitions[0].type, Granular);
    EXPECT_EQ(s.transitions[0].tableLength, 3);
    EXPECT_EQ(s.transitions[0].table[1], 0.5f);
    EXPECT_EQ(s.transitions[1].table[0], 1.0f);
}

struct ParamCase {
    const char* line;
    double mix;
};

TEST(EngineSettings, ParamLinesNeedAnExactKeyAndAFiniteValue) {
    const std::vector<ParamCase> cases = {
        {"param mix 0.5", 0.5},       {"param Mix 0.5", 1.0},     {"param volume 0.5", 1.0},
        {"param mix", 1.0},           {"param mix x", 1.0},       {"param mix 1e999", 1.0},
        {"param mix nan", 1.0},       {"param mix 7", 7.0},       {"param mix 0.5\r", 0.5},
        {"\tparam  mix\t-2e-1 ", -0.2}, {"Param mix 0.5", 1.0},   {"param mix 5e-1junk", 0.5},
    };
    for (const auto& c : cases) EXPECT_EQ(parseEngineSettings(c.line).params[ParamMix], c.mix) << c.line;
}

TEST(EngineSettings, SourceLinesNeedAllFiveNumbers) {
    EXPECT_EQ(parseEngineSettings("source 0.2 0.8 1 2").sources[0].start, 0.0);
    const EngineSettings s = parseEngineSettings("source 0.2 0.8 1 2\nsource 0.3 0.7 -4 2 1");
    EXPECT_EQ(s.sources[0].start, 0.3);
    EXPECT_TRUE(s.sources[0].loop);  // any non-zero integer
    EXPECT_EQ(s.sourceCount, 2);
    EXPECT_EQ(s.sources[1].start, 0.0);  // second source keeps its defaults
}

TEST(EngineSettings, ExcessSourcesAndTransitionsAreSkipped) {
    std::string text;
    for (int i = 0; i < 9; ++i) text += "source 0 1 1 " + std::to_string(i + 1) + " 0\n";
    text += repeated(transitionLine("1 1", 2), 7) + transitionLine("9 2", 2);
    const EngineSettings s = parseEngineSettings(text);
    EXPECT_EQ(s.sourceCount, 8);
    EXPECT_EQ(s.sources[7].gainFactor, 8.0);
    EXPECT_EQ(s.transitionCount, 7);
    EXPECT_EQ(s.transitions[6].length, 1.0);
}

struct CountCase {
    int sources;
    int transitions;
    int32_t sourceCount;
    int32_t transitionCount;
};

TEST(EngineSettings, CountsFollowTheLinesRead) {
    const std::vector<CountCase> cases = {
        {0, 0, 2, 1}, {1, 0, 2, 1}, {3, 5, 3, 2}, {3, 1, 3, 1}, {8, 7, 8, 7}, {0, 3, 2, 1}, {5, 0, 5, 1},
    };
    for (const auto& c : cases) {
        const std::string text = repeated("source 0 1 1 1 0", c.sources) + repeated("transition 4 0 0 1", c.transitions);
        const EngineSettings s = parseEngineSettings(text);
        EXPECT_EQ(s.sourceCount, c.sourceCount) << c.sources << "/" << c.transitions;
        EXPECT_EQ(s.transitionCount, c.transitionCount) << c.sources << "/" << c.transitions;
    }
}

struct TransitionCase {
    std::string line;
    bool counted;
    double length;
    int32_t type;
    int32_t tableLength;
};

TEST(EngineSettings, TransitionLinesAreClampedAndTheirTablesBounded) {
    const std::vector<TransitionCase> cases = {
        {"transition 2 1 0 1", true, 2.0, 1, 2},
        {"transition 2 -3 0 1", true, 2.0, 0, 2},
        {"transition 2 7 0 1", true, 2.0, 4, 2},
        {"transition 0.01 0 0 1", true, 0.05, 0, 2},
        {"transition -5 0 0 1", true, 0.05, 0, 2},
        {"transition 2 0", true, 2.0, 0, 2},
        {transitionLine("2 0", 1), true, 2.0, 0, 2},
        {transitionLine("2 0", 3), true, 2.0, 0, 3},
        {transitionLine("2 0", 257), true, 2.0, 0, 257},
        {transitionLine("2 0", 300), true, 2.0, 0, 257},
        {"transition 2 0 0.5 0.25 x 1", true, 2.0, 0, 2},
        {"transition 2 0 0 1e39 1", true, 2.0, 0, 2},
        {"transition 2", false, 4.0, 0, 2},
        {"transition x 1 0 1", false, 4.0, 0, 2},
        {"transition 2 99999999999 0 1", true, 2.0, 4, 2},
        {"transition 2 3.5555555555555555555555555555555555555555555555e+47 0 1", true, 2.0, 4, 2},
        {"transition 2 2.7 0 1", true, 2.0, 2, 2},
        {"transition 2 -1e300 0 1", true, 2.0, 0, 2},
        {"transition nan 1 0 1", false, 4.0, 0, 2},
        {"transition 2 1 0 1\r", true, 2.0, 1, 2},
    };
    for (const auto& c : cases) {
        const EngineSettings s = parseEngineSettings(c.line + "\ntransition 3 0 0 1\nsource 0 1 1 1 0\nsource 0 1 1 1 0\nsource 0 1 1 1 0");
        const TransitionSettings& t = s.transitions[0];
        EXPECT_EQ(s.transitionCount, c.counted ? 2 : 1) << c.line;
        if (!c.counted) {
            EXPECT_EQ(t.length, 3.0) << c.line;  // the next line took the place
            continue;
        }
        EXPECT_EQ(t.length, c.length) << c.line;
        EXPECT_EQ(t.type, c.type) << c.line;
        EXPECT_EQ(t.tableLength, c.tableLength) << c.line;
    }
}

TEST(EngineSettings, ShortTablesBecomeZeroToOneAndLongOnesKeepTheFirstValues) {
    const EngineSettings one = parseEngineSettings(transitionLine("2 0", 1));
    expectDefaultTransition(TransitionSettings());
    EXPECT_EQ(one.transitions[0].table[0], 0.0f);
    EXPECT_EQ(one.transitions[0].table[1], 1.0f);

    const EngineSettings many = parseEngineSettings(transitionLine("2 0", 300));
    EXPECT_EQ(many.transitions[0].table[0], 0.5f);
    EXPECT_EQ(many.transitions[0].table[256], 256.5f);

    const EngineSettings three = parseEngineSettings("transition 2 0 0.1 0.2 0.3");
    EXPECT_EQ(three.transitions[0].table[2], 0.3f);
    EXPECT_EQ(three.transitions[0].table[3], 0.0f);
}

TEST(EngineSettings, CarriageReturnsAndUnknownLinesAreHarmless) {
    const std::string lf = "param mix 0.5\nsource 0 1 1 1 3\nsource 0 1 1 1 0\ntransition 2 1 0 1";
    std::string crlf;
    for (const char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const EngineSettings a = parseEngineSettings(lf);
    const EngineSettings b = parseEngineSettings("# note\n\n" + crlf + "\r\n\nbogus 1 2 3");
    EXPECT_EQ(a.params, b.params);
    EXPECT_EQ(a.sources[0].pitch, b.sources[0].pitch);
    EXPECT_EQ(a.transitions[0].length, b.transitions[0].length);
    EXPECT_EQ(a.transitions[0].table, b.transitions[0].table);
}

TEST(EngineSettings, PlayingLinesAreClampedAndOptional) {
    struct Case {
        const char* text;
        int32_t voices;
        double bendRange;
        bool mpe;
        double glide;
    };
    const Case cases[] = {
        {"", 1, 2.0, false, 0.0},  // a text of an earlier build plays as one voice
        {"voices 8\nbendRange 12\nmpe 1\nglide 150", 8, 12.0, true, 150.0},
        {"voices 0\nbendRange -3\nmpe 0\nglide -1", 1, 0.0, false, 0.0},
        {"voices 40\nbendRange 99\nmpe 7\nglide 1e9", 16, 24.0, true, 2000.0},
        {"voices 2.5\nbendRange 0.5", 3, 0.5, false, 0.0},
        {"voices nan\nbendRange inf\nmpe\nglide x\nVoices 4", 1, 2.0, false, 0.0},
    };
    for (const Case& c : cases) {
        const EngineSettings s = parseEngineSettings(c.text);
        EXPECT_EQ(s.voices, c.voices) << c.text;
        EXPECT_EQ(s.bendRange, c.bendRange) << c.text;
        EXPECT_EQ(s.mpe, c.mpe) << c.text;
        EXPECT_EQ(s.glide, c.glide) << c.text;
    }
}

TEST(EngineSettings, NumbersIgnoreTheProcessLocale) {
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "de_DE.UTF-8");  // stays "C" when the locale is not installed
    const EngineSettings s = parseEngineSettings("param mix 0.75\nparam width 1,5");
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(s.params[ParamMix], 0.75);
    EXPECT_EQ(s.params[ParamWidth], 1.0);
}

TEST(EngineSettings, StateValueIsBase64WithBreaksAllowed) {
    const std::string text = "param mix 0.5\nsource 0 1 1 1 0\nsource 0 1 1 1 0\nsource 0 1 1 1 0\ntransition 2 2 0 1\ntransition 3 4 0 1";
    const std::string value = base64Encode(text);
    std::string broken;
    for (std::size_t i = 0; i < value.size(); ++i) broken += (i % 10 == 9) ? value.substr(i, 1) + "\r\n" : value.substr(i, 1);
    for (const std::string& v : {value, broken}) {
        const EngineSettings s = parseEngineSettingsState(v);
        EXPECT_EQ(s.params[ParamMix], 0.5);
        EXPECT_EQ(s.transitionCount, 2);
        EXPECT_EQ(s.transitions[1].type, Rhythmic);
    }
    // A zero byte ends the text.
    const EngineSettings cut = parseEngineSettingsState(base64Encode(std::string("param mix 0.5\0\nparam width 2", 28)));
    EXPECT_EQ(cut.params[ParamMix], 0.5);
    EXPECT_EQ(cut.params[ParamWidth], 1.0);
    EXPECT_EQ(parseEngineSettingsState("").sourceCount, 2);
}

}  // namespace
}  // namespace tolvane
