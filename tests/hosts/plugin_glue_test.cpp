// The framework glue of the CLAP and VST3 builds, loaded as hosts load them, in a host process that
// took a decimal-comma locale (German): states come back byte for byte however a host's stream cuts
// its reads, every number keeps its value, logarithmic parameters travel logarithmically in VST3
// hosts, and the audio thread writes nothing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <sys/stat.h>

#include "editor/script_text.hpp"
#include "engine/engine_settings.hpp"
#include "glue_hosts.hpp"
#include "sounds/base64.hpp"
#include "sounds/sound_state.hpp"

using namespace tolvane;
using namespace tolvane::gluetest;

namespace {

// A sound state text as the plug-in writes it.
std::string soundText(const std::string& id, const std::string& name, const char* rate, int frames, bool stereo,
                      int seed) {
    std::vector<float> left(static_cast<std::size_t>(frames)), right;
    for (int i = 0; i < frames; ++i) left[std::size_t(i)] = std::sin(0.01f * float(i * (seed + 1)));
    if (stereo) right.assign(left.rbegin(), left.rend());
    return id + "\n" + base64Encode(name) + "\n" + rate + "\n" + (stereo ? "2" : "1") + "\n" +
           base64Encode(left.data(), left.size() * 4) + "\n" + base64Encode(right.data(), right.size() * 4);
}

// Every state the plug-in keeps, with sounds of lengths that put string ends at many offsets, an
// empty slot, a rate with a fraction and a name outside ASCII; the parameters away from their defaults.
GlueState fullState() {
    GlueState s;
    // the patch is opaque to the glue: bytes like the stream's end mark (0xFE) inside it are its own
    s.states["patch"] = base64Encode(std::string("{\"presetName\":\"Glue \xc3\xa4\",\"morph\":0.75}")) +
                        std::string(40, '\xfe') + "x\xfe";
    s.states["settings"] = base64Encode(std::string("param morph 0.75\nparam attack 12.5\nsource 0 1 1 1 0\n"
                                                    "source 0 1 1 1 0\ntransition 2 0 0 1"));
    for (int slot = 0; slot < 8; ++slot) {
        const std::string key = "source" + std::to_string(slot);
        if (slot == 6) { s.states[key] = ""; continue; }
        s.states[key] = soundText("file-glue-" + std::to_string(slot), "Sound \xc3\xa9 " + std::to_string(slot),
                                  slot == 3 ? "44100.4" : "48000", 97 + 61 * slot, slot % 2 == 1, slot);
    }
    s.parameters = {{"morph", "0.75"},  {"sync", "1"},    {"playMode", "2"}, {"lengthUnit", "1"},
                    {"keysTranspose", "0"}, {"attack", "12.5"}, {"release", "333.25"}, {"mix", "0.5"},
                    {"width", "1.25"},    {"outputLevel", "-3.5"}};
    return s;
}

const char* const SYMBOLS[10] = {"morph", "sync", "playMode", "lengthUnit", "keysTranspose",
                                 "attack", "release", "mix", "width", "outputLevel"};

float numberOf(const std::string& text) {  // read in the C locale whatever the process locale
    float value = NAN;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

struct Lengths {
    const char* name;
    ReadLengths lengths;
};
std::vector<Lengths> readLengths() {
    auto fixed = [](std::size_t n) { return [n](std::size_t asked, int) { return std::min(asked, n); }; };
    auto randomLengths = std::make_shared<std::mt19937>(13);
    return {{"1", fixed(1)},
            {"7", fixed(7)},
            {"64", fixed(64)},
            {"511", fixed(511)},
            {"512", fixed(512)},
            {"random 1..1024",
             [randomLengths](std::size_t asked, int) {
                 return std::min(asked, std::size_t(std::uniform_int_distribution<int>(1, 1024)(*randomLengths)));
             }},
            {"a first read of 60", [](std::size_t asked, int call) { return call == 0 ? std::min<std::size_t>(asked, 60) : asked; }},
            {"all asked", [](std::size_t asked, int) { return asked; }}};
}

class GlueFormat : public testing::TestWithParam<std::string> {};

TEST_P(GlueFormat, StatesComeBackByteForByteWhateverTheReadLengths) {
    const GlueState given = fullState();
    const std::string stream = writeGlueState(given);
    for (const Lengths& reads : readLengths()) {
        SCOPED_TRACE(GetParam() + ", reads of " + reads.name);
        auto plugin = loadFormat(GetParam());
        ASSERT_TRUE(plugin);
        ASSERT_TRUE(plugin->load(stream, reads.lengths));
        const GlueState saved = readGlueState(plugin->save());
        ASSERT_TRUE(saved.complete);
        for (const auto& [key, value] : given.states) {
            ASSERT_TRUE(saved.states.count(key)) << key;
            EXPECT_TRUE(saved.states.at(key) == value) << "state " << key << " differs (" << saved.states.at(key).size()
                                                       << " bytes, given " << value.size() << ")";
        }
        for (const auto& [symbol, text] : given.parameters) {
            ASSERT_TRUE(saved.parameters.count(symbol)) << symbol;
            EXPECT_EQ(numberOf(saved.parameters.at(symbol)), numberOf(text)) << symbol;
        }
    }
}

TEST_P(GlueFormat, EveryParameterKeepsItsValueInADecimalCommaLocale) {
    ASSERT_STREQ(std::localeconv()->decimal_point, ",") << "the host's locale is not in effect";
    const GlueState given = fullState();
    auto plugin = loadFormat(GetParam());
    ASSERT_TRUE(plugin);
    ASSERT_TRUE(plugin->load(writeGlueState(given), [](std::size_t asked, int) { return asked; }));
    for (uint32_t i = 0; i < 10; ++i) {
        const float expected = numberOf(given.parameters.at(SYMBOLS[i]));
        EXPECT_EQ(float(plugin->parameter(i)), expected) << SYMBOLS[i];
        // the host's display text, in the user's locale, reads back as the same value
        EXPECT_NEAR(plugin->displayRoundTrip(i, expected), expected, 1e-4) << SYMBOLS[i];
    }
    // and a second generation: saved, loaded into a fresh instance, saved again
    const std::string once = plugin->save();
    auto again = loadFormat(GetParam());
    ASSERT_TRUE(again->load(once, [](std::size_t asked, int) { return asked; }));
    const GlueState twice = readGlueState(again->save());
    for (const char* symbol : SYMBOLS)
        EXPECT_EQ(numberOf(twice.parameters.at(symbol)), numberOf(given.parameters.at(symbol))) << symbol;
}

INSTANTIATE_TEST_SUITE_P(Formats, GlueFormat, testing::Values("clap", "vst3"),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

TEST(ProductNumbers, ReadAndWrittenWithAPointInADecimalCommaLocale) {
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    SoundData sound;
    sound.id = "file-rate";
    sound.sampleRate = 44100.4;
    sound.left = {0.25f, -0.5f};
    const std::string text = writeSoundState(sound);
    EXPECT_NE(text.find("\n44100.4\n"), std::string::npos) << text;
    EXPECT_DOUBLE_EQ(readSoundState(text).sampleRate, 44100.4);
    const EngineSettings settings = parseEngineSettings("param morph 0.75\nparam attack 12.5\nparam outputLevel -3.5\n");
    EXPECT_DOUBLE_EQ(settings.params[0], 0.75);
    EXPECT_DOUBLE_EQ(settings.params[5], 12.5);
    EXPECT_DOUBLE_EQ(settings.params[9], -3.5);
    EXPECT_EQ(shortNumberText(0.75), "0.75");
    EXPECT_EQ(fixedNumberText(-3.5), "-3.500000");
}

TEST(Vst3Parameters, LogarithmicOnesTravelLogarithmicallyAndKeepPlainValues) {
    auto plugin = loadVst3(TOLVANE_VST3_PATH);
    ASSERT_TRUE(plugin);
    // Attack 1..2000 ms (default 5), Release 5..4000 ms (default 250)
    EXPECT_NEAR(plugin->defaultNormalized(5), std::log(5.0) / std::log(2000.0), 1e-6);
    EXPECT_NEAR(plugin->defaultNormalized(6), std::log(50.0) / std::log(800.0), 1e-6);
    EXPECT_NEAR(plugin->toPlain(5, 0.5), std::sqrt(2000.0), 1e-3);
    EXPECT_NEAR(plugin->toPlain(6, 0.5), 5.0 * std::sqrt(800.0), 1e-3);
    struct Case { uint32_t index; float plain; };
    for (const Case c : {Case{5, 1.0f}, {5, 5.0f}, {5, 12.5f}, {5, 2000.0f}, {6, 5.0f}, {6, 250.0f}, {6, 333.25f},
                         {6, 4000.0f}, {0, 0.75f}, {9, -3.5f}, {8, 1.25f}}) {
        SCOPED_TRACE("parameter " + std::to_string(c.index) + " at " + std::to_string(c.plain));
        // what a host's automation of that travel sets is the plain value again
        EXPECT_EQ(float(plugin->toPlain(c.index, plugin->toNormalized(c.index, c.plain))), c.plain);
    }
    // the state keeps plain values: a loaded Attack of 12.5 ms is 12.5 to the host and in the saved state
    GlueState given = fullState();
    ASSERT_TRUE(plugin->load(writeGlueState(given), [](std::size_t asked, int) { return asked; }));
    EXPECT_EQ(float(plugin->parameter(5)), 12.5f);
    EXPECT_NEAR(plugin->toNormalized(5, 12.5), std::log(12.5) / std::log(2000.0), 1e-6);
    EXPECT_EQ(readGlueState(plugin->save()).parameters.at("attack"), "12.5");
    // linear ones stay linear
    EXPECT_NEAR(plugin->toNormalized(9, -3.5), 20.5 / 30.0, 1e-6);
}

TEST(Vst3Glue, WritesNothingForLegalHostCalls) {
    auto plugin = loadVst3(TOLVANE_VST3_PATH);
    ASSERT_TRUE(plugin);
    plugin->process(1, true);  // set up and activated outside the capture
    long mapped123 = -1, mapped130 = 0, mappedBus1 = 0, mappedBankSelect = 0, mappedChannel16 = 0;
    bool eventInput0 = false, eventInput1 = true, eventOutput0 = true;
    const std::string written = printedBy([&] {
        plugin->process(200, false);  // output parameter changes are optional
        mapped123 = plugin->midiMapping(0, 0, 123);
        mapped130 = plugin->midiMapping(0, 0, 130);
        mappedBankSelect = plugin->midiMapping(0, 3, 0);
        mappedBus1 = plugin->midiMapping(1, 0, 120);
        mappedChannel16 = plugin->midiMapping(0, 16, 120);
        // questions about event buses past the one input bus (the validator asks them)
        eventInput0 = plugin->eventBusInfo(true, 0);
        eventInput1 = plugin->eventBusInfo(true, 1);
        eventOutput0 = plugin->eventBusInfo(false, 0);
    });
    EXPECT_TRUE(written.empty()) << written.size() << " bytes written, beginning: " << written.substr(0, 300);
    EXPECT_GE(mapped123, 0);
    EXPECT_EQ(mapped130, -1);
    EXPECT_EQ(mappedBankSelect, -1);
    EXPECT_EQ(mappedBus1, -1);
    EXPECT_EQ(mappedChannel16, -1);
    EXPECT_TRUE(eventInput0);
    EXPECT_FALSE(eventInput1);
    EXPECT_FALSE(eventOutput0);
}

TEST(GlueStates, OddChunksLoadWithoutALogLine) {
    const std::string whole = writeGlueState(fullState());
    const std::string begin = std::string("__dpf_state_begin__") + '\0';
    const std::size_t at = whole.find(begin);
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(whole.substr(whole.size() - 2), std::string("\xfe") + '\0');
    const struct {
        const char* name;
        std::string stream;
    } cases[] = {
        // zero bytes in a stored chunk read as pairs of empty keys and values: no state has that key
        {"zero padding", std::string(whole).insert(at + begin.size(), std::string(64, '\0'))},
        // a chunk that ends before its end mark (a host that stored it short) keeps all it holds
        {"no end mark", whole.substr(0, whole.size() - 2)},
    };
    for (const auto& chunk : cases) {
        for (const char* format : {"clap", "vst3"}) {
            SCOPED_TRACE(std::string(chunk.name) + ", " + format);
            auto plugin = loadFormat(format);
            ASSERT_TRUE(plugin);
            bool loaded = false;
            const int rescansBefore = clapHostValueRescans();
            const std::string written = printedBy(
                [&] { loaded = plugin->load(chunk.stream, [](std::size_t asked, int) { return asked; }); });
            EXPECT_TRUE(loaded);
            // the host reads the loaded values again only when told to
            if (std::string(format) == "clap") {
                EXPECT_EQ(clapHostValueRescans(), rescansBefore + 1);
            }
            EXPECT_TRUE(written.empty()) << written.size() << " bytes written, beginning: " << written.substr(0, 300);
            const GlueState saved = readGlueState(plugin->save());
            EXPECT_EQ(saved.states, fullState().states);
            for (const auto& [symbol, text] : fullState().parameters) {
                ASSERT_TRUE(saved.parameters.count(symbol)) << symbol;
                EXPECT_EQ(numberOf(saved.parameters.at(symbol)), numberOf(text)) << symbol;
            }
        }
    }
}

// Builds a German locale into a private folder (once per build tree) and makes it the process's
// locale, as a host started by a German-speaking user has it.
bool takeDecimalCommaLocale() {
    const std::string folder = std::string(TOLVANE_LOCALE_FOLDER);
    const std::string locale = folder + "/de_DE.utf8";
    struct stat st{};
    if (stat((locale + "/LC_NUMERIC").c_str(), &st) != 0) {
        mkdir(folder.c_str(), 0755);
        const std::string command = "localedef -i de_DE -f UTF-8 '" + locale + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0 && stat((locale + "/LC_NUMERIC").c_str(), &st) != 0) return false;
    }
    setenv("LOCPATH", folder.c_str(), 1);
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    return std::setlocale(LC_ALL, "") != nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (!testing::GTEST_FLAG(list_tests) && !takeDecimalCommaLocale())
        std::fprintf(stderr, "could not build or take the de_DE.UTF-8 locale\n");
    return RUN_ALL_TESTS();
}
