// The editor's texts: script literals, page numbers and JSON, window storage and file names.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "editor/clip_delivery.hpp"
#include "editor/handoff_inbox.hpp"
#include "editor/page_json.hpp"
#include "editor/script_text.hpp"
#include "editor/window_storage.hpp"
#include "platform/free_name_file.hpp"

namespace tolvane {
namespace {

TEST(ScriptLiteral, NoTextCanLeaveTheLiteral) {
    const struct {
        const char* text;
        const char* literal;
    } cases[] = {
        {"", "\"\""},
        {"plain", "\"plain\""},
        {"a\"b", "\"a\\\"b\""},
        {"back\\slash", "\"back\\\\slash\""},
        {"'single'", "\"'single'\""},
        {"line\nbreak\r", "\"line\\nbreak\\r\""},
        {"\x01\x1f\x7f", "\"\\u0001\\u001f\\u007f\""},
        {"\xE2\x80\xA8\xE2\x80\xA9", "\"\\u2028\\u2029\""},
        {"</script><!--", "\"<\\/script><!--\""},
        {"\xE2\x80", "\"\xE2\x80\""},  // a cut sequence stays as it is
    };
    for (const auto& c : cases) EXPECT_EQ(scriptStringLiteral(c.text), c.literal) << c.text;
    EXPECT_EQ(scriptStringLiteral(std::string("a\0b", 3)), "\"a\\u0000b\"");
}

TEST(PageNumbers, FollowShortPrintfFormAndWriteNonFiniteAsZero) {
    const struct {
        double value;
        const char* text;
    } cases[] = {{44100, "44100"}, {192000, "1.92e+05"}, {176400, "1.764e+05"}, {120, "120"}, {0.5, "0.5"},
                 {-1, "-1"}, {1.0 / 3.0, "0.33333"}, {std::numeric_limits<double>::infinity(), "0"},
                 {std::nan(""), "0"}};
    for (const auto& c : cases) EXPECT_EQ(shortNumberText(c.value), c.text) << c.value;
    EXPECT_EQ(fixedNumberText(0.25), "0.250000");
}

TEST(PageJson, HostAndMonitorObjectsAreExact) {
    MonitorSnapshot s;
    EXPECT_EQ(windowHostJson(s), "{\"rate\":48000,\"bpm\":120,\"playing\":false}");
    s.playing = true;
    s.position = 0.25;
    s.amount = std::numeric_limits<double>::infinity();
    s.segment = 3;
    s.meterLeft = std::nanf("");
    s.meterRight = 0.125f;
    s.inputLeft = 1.0f;
    s.inputRight = 0.0f;
    s.recorded = 2.5;
    EXPECT_EQ(windowMonitorJson(s), "{\"playing\":true,\"position\":0.25,\"amount\":0,\"segment\":3,\"left\":0,"
                                    "\"right\":0.125,\"input\":[1,0],\"recorded\":2.5,\"voices\":[]}");
    s.voiceCount = 2;
    s.voices[0] = VoiceMark{0.5, 0.75, 1};
    s.voices[1] = VoiceMark{std::nan(""), 1, 0};
    EXPECT_EQ(windowMonitorJson(s), "{\"playing\":true,\"position\":0.25,\"amount\":0,\"segment\":3,\"left\":0,"
                                    "\"right\":0.125,\"input\":[1,0],\"recorded\":2.5,\"voices\":["
                                    "{\"position\":0.5,\"amount\":0.75,\"segment\":1},{\"position\":0,\"amount\":1,\"segment\":0}]}");
    EXPECT_EQ(micLevelJson(0.5, 0.25, 1.0), "{\"input\":[0.5,0.25],\"recorded\":1}");
    EXPECT_EQ(micDevicesJson({{"id\"1", "Mic\\\n"}, {"b", "B"}}),
              "[{\"id\":\"id\\\"1\",\"name\":\"Mic\\\\\"},{\"id\":\"b\",\"name\":\"B\"}]");
    EXPECT_EQ(micDevicesJson({}), "[]");
}

TEST(WindowStorageText, ParsesLinesAndWritesThemInKeyOrder) {
    const WindowStorage entries = parseWindowStorage("b\tB\r\nno tab here\na\tA\tmore\nb\tlater\n\tempty key\nlast\tX");
    EXPECT_EQ(entries.at("a"), "A\tmore");
    EXPECT_EQ(entries.at("b"), "later") << "a later line wins";
    EXPECT_EQ(entries.at(""), "empty key");
    EXPECT_EQ(entries.at("last"), "X");
    EXPECT_EQ(entries.size(), 4u);
    EXPECT_EQ(formatWindowStorage({{"b", "2"}, {"a", "1"}}), "a\t1\nb\t2\n");
    EXPECT_EQ(parseWindowStorage("k\tv\r").at("k"), "v\r") << "a CR stays part of the value";
}

TEST(HandoffNames, IdsAndFileNamesFollowTheGrammar) {
    const struct {
        const char* name;
        const char* id;
    } cases[] = {
        {"abc-123.json", "abc-123"}, {"abc-123-2.wav", "abc-123"}, {"abc-123-x.wav", "abc-123"},
        {"Abc-123.json", ""},        {"abc-12x.json", ""},         {".json", ""},
        {"abc-.json", ""},           {"-123.json", ""},            {"abc-123.wav", ""},
        {"abc123.json", ""},         {"abc-123.txt", ""},          {"abc-1-2-3.wav", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(handoffIdOfFileName(c.name), c.id) << c.name;
    EXPECT_TRUE(isHandoffId("a-" + std::string(58, '1')));
    EXPECT_FALSE(isHandoffId("a-" + std::string(59, '1'))) << "61 characters";
    EXPECT_EQ(handoffTimeStamp("nim-1700000000000"), 1700000000000);
    EXPECT_EQ(handoffTimeStamp("nim-" + std::string(40, '9')), std::numeric_limits<int64_t>::max());
}

TEST(HandoffNames, SoundIdsNeedAValidIdAndAPositiveNumber) {
    SoundData sound;
    for (const char* id : {"handoff-abc-123-0", "handoff-abc-123", "handoff-", "file-abc-123-1", "handoff-Abc-1-1"})
        EXPECT_FALSE(readHandoffSound("/nonexistent", id, sound)) << id;
}

TEST(ClipNames, RefusedCharactersAndFreeNameCandidates) {
    for (const char* name : {"", "a\"b", "a*b", "a/b", "a:b", "a<b", "a>b", "a?b", "a\\b", "a|b"})
        EXPECT_FALSE(acceptableClipName(name)) << name;
    EXPECT_TRUE(acceptableClipName("Morph 1 (take).wav"));
    EXPECT_EQ(freeNameCandidate("clip.wav", 1), "clip.wav");
    EXPECT_EQ(freeNameCandidate("clip.wav", 2), "clip 2.wav");
    EXPECT_EQ(freeNameCandidate("my.clip.wav", 3), "my.clip 3.wav");
    EXPECT_EQ(freeNameCandidate("take", 1000), "take 1000");
}

}  // namespace
}  // namespace tolvane
