// The page bridge through tolvane-headless: greeting, window storage, size, open, host values.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "headless_support.hpp"

namespace tolvane::testing {
namespace {

std::vector<std::string> names(const std::vector<PageCall>& calls) {
    std::vector<std::string> out;
    for (const PageCall& call : calls) out.push_back(call.name);
    return out;
}

struct BridgeTest : ::testing::Test {
    HeadlessHome home;
    HeadlessProcess process{{"--editor"}, home.environment()};
};

TEST_F(BridgeTest, GreetingSendsStoragePatchAndSlotsThenTheHostWithTheNextSnapshot) {
    // a patch that is not Base64 must reach the page unchanged and never run as script
    const std::string patch = "x\",alert(1),\"</script>\xE2\x80\xA8'\\";
    EXPECT_EQ(process.command("state patch " + base64Encode(patch)).status, "ok");
    EXPECT_TRUE(process.command("page plugin hello").calls().empty()) << "page messages wait for the idle tick";
    const Reply greeting = process.command("idle");
    ASSERT_EQ(names(greeting.calls()), (std::vector<std::string>{"windowStorage", "patch", "windowStart"}));
    EXPECT_EQ(greeting.calls()[0].text, "");
    EXPECT_EQ(greeting.calls()[1].text, patch);
    EXPECT_EQ(greeting.calls()[2].text, "|||||||");
    for (const std::string& line : greeting.lines) EXPECT_EQ(line.find("</"), std::string::npos) << line;

    EXPECT_TRUE(process.command("idle 2").callsNamed("windowHost").empty()) << "no audio, no host values";
    process.command("run 4800");
    Reply host = process.command("idle");
    ASSERT_EQ(host.callsNamed("windowHost").size(), 1u);
    EXPECT_EQ(host.callsNamed("windowHost")[0].text, "{\"rate\":48000,\"bpm\":120,\"playing\":false}");

    process.command("run 4800");
    EXPECT_TRUE(process.command("idle").callsNamed("windowHost").empty()) << "unchanged values are not re-sent";
    process.command("transport 92.5 1");
    process.command("run 4800");
    host = process.command("idle");
    ASSERT_EQ(host.callsNamed("windowHost").size(), 1u);
    EXPECT_EQ(host.callsNamed("windowHost")[0].text, "{\"rate\":48000,\"bpm\":92.5,\"playing\":true}");

    // a second greeting sends everything again, then the host values with the next snapshot
    process.command("page plugin hello");
    EXPECT_EQ(names(process.command("idle").calls()), (std::vector<std::string>{"windowStorage", "patch", "windowStart"}));
    process.command("run 4800");
    EXPECT_EQ(process.command("idle").callsNamed("windowHost").size(), 1u);
}

TEST_F(BridgeTest, MonitorGoesOutWhenSomethingMovedAndOnlyWhileThePageCanBeSeen) {
    ASSERT_EQ(process.command("clock 0").status, "ok");  // idle ticks move the clock 16 ms each
    process.command("page plugin hello");
    process.command("page plugin monitor on");
    process.command("idle");
    process.command("run 4800");
    ASSERT_EQ(process.command("idle").callsNamed("windowMonitor").size(), 1u);
    // audio runs on, nothing plays: the page has nothing to redraw
    for (int i = 0; i < 3; ++i) {
        process.command("run 4800");
        EXPECT_TRUE(process.command("idle 3").callsNamed("windowMonitor").empty()) << "round " << i;
    }

    // hidden by the host while a note starts: nothing goes out
    process.command("shown 0");
    process.command("midi 0 903c7f");
    process.command("run 4800");
    EXPECT_TRUE(process.command("idle 3").callsNamed("windowMonitor").empty());
    process.command("run 4800");
    // shown again: the newest values at the next tick, without waiting for more audio
    process.command("shown 1");
    const auto caughtUp = process.command("idle").callsNamed("windowMonitor");
    ASSERT_EQ(caughtUp.size(), 1u);
    EXPECT_NE(caughtUp[0].text.find("\"playing\":true"), std::string::npos) << caughtUp[0].text;

    // a page that asks for the monitor again gets the current values even when unchanged
    process.command("midi 0 803c00");
    process.command("run 48000");
    process.command("idle 3");
    process.command("run 4800");
    process.command("idle 3");
    process.command("page plugin monitor on");
    process.command("run 4800");
    EXPECT_EQ(process.command("idle 3").callsNamed("windowMonitor").size(), 1u);

    // at most 30 a second: a note that moves the timeline goes out again only after 1/30 s
    process.command("midi 0 903c7f");
    process.command("run 4800");
    process.command("idle");
    process.command("run 480");
    EXPECT_TRUE(process.command("idle").callsNamed("windowMonitor").empty()) << "16 ms after the last";
    process.command("run 480");
    process.command("clock 2");
    EXPECT_EQ(process.command("idle").callsNamed("windowMonitor").size(), 1u) << "34 ms after the last";
    EXPECT_EQ(process.command("clock x").status, "error usage: clock MS");
}

TEST_F(BridgeTest, StateChangesReachThePageOnlyForThePatchAndOnlyAfterTheGreeting) {
    EXPECT_TRUE(process.command("state patch " + base64Encode("early")).lines.empty());
    process.command("page plugin hello");
    process.command("idle");
    EXPECT_EQ(process.command("state patch " + base64Encode("later")).callsNamed("patch")[0].text, "later");
    EXPECT_TRUE(process.command("state settings " + base64Encode("x")).lines.empty());
    // an empty stored patch sends no "patch" at the next greeting
    process.command("state patch ");
    process.command("page plugin hello");
    EXPECT_TRUE(process.command("idle").callsNamed("patch").empty());
}

TEST_F(BridgeTest, WindowStorageKeepsSortedEntriesAndFollowsTheStoreRules) {
    for (const char* command : {"store b|Qg==", "store a|QQ==", "store c|Qw==", "store c|", "store |eA==",
                                "store nobar", "store t\tab|eA==", "store a|QUE="})
        process.command(std::string("page plugin ") + command);
    process.command("idle");
    std::ifstream file(home.data / "Quendal" / "Tolvane" / "window-storage.txt", std::ios::binary);
    const std::string stored((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(stored, "a\tQUE=\nb\tQg==\n");
    process.command("page plugin hello");
    EXPECT_EQ(process.command("idle").callsNamed("windowStorage")[0].text, "a\tQUE=\nb\tQg==\n");
}

TEST_F(BridgeTest, SizeCommandsFollowTheRatioAndLimits) {
    struct Case {
        const char* command;
        const char* expected;  // the size line, or "" for no change
    };
    const Case cases[] = {
        {"size 620 430 1000 500", "size 2000 1000"},  // ratio 2: the window is 1240 px for 620 CSS px
        {"size 2000 1000 2000 1000", ""},             // the current size: nothing set
        {"size 40 500 1000 500", ""},                 // inner width below 50
        {"size 500 500 150 500", ""},                 // wanted width below 200
        {"size 500 500 500 100", ""},                 // wanted height below 150
        {"size 100 100 500 500", ""},                 // 10000 px: above 8000
        {"size 500 500 500", ""},                     // three numbers
        {"size 2000 1000 1000.25 700.25", "size 1000 700"},
        {"size 1000 700 201 300.5", "size 201 301"},  // halves round away from zero
    };
    for (const Case& c : cases) {
        process.command(std::string("page plugin ") + c.command);
        const Reply reply = process.command("idle");
        std::string seen;
        for (const std::string& line : reply.lines)
            if (line.rfind("size ", 0) == 0) seen = line;
        EXPECT_EQ(seen, c.expected) << c.command;
    }
}

TEST_F(BridgeTest, OpenShowsOnlyTheSiteAndHelloMustBeWhole) {
    process.command("page plugin open https://quendal.example/tolvane/manual");
    process.command("page plugin open https://elsewhere.example/");
    process.command("page plugin open http://quendal.example/");
    process.command("page plugin hello!");
    const Reply reply = process.command("idle");
    std::vector<std::string> opened;
    for (const std::string& line : reply.lines)
        if (line.rfind("open ", 0) == 0) opened.push_back(line);
    EXPECT_EQ(opened, (std::vector<std::string>{"open https://quendal.example/tolvane/manual"}));
    EXPECT_TRUE(reply.callsNamed("windowStorage").empty());
}

TEST_F(BridgeTest, ParameterValuesAreResentEveryTwentyTicksFourTimes) {
    process.command("param 3 0.25");
    int resent = 0;
    for (int tick = 1; tick <= 100; ++tick) {
        const Reply reply = process.command("idle");
        for (const std::string& line : reply.lines)
            if (line.find("parameterChanged(3,0.250000)") != std::string::npos) {
                EXPECT_EQ(tick % 20, 0) << "re-sent at tick " << tick;
                ++resent;
            }
    }
    EXPECT_EQ(resent, 4);
    // the page's own edits reach the plug-in at once
    process.command("page setparam 2 0.5");
    EXPECT_EQ(process.command("getparam 2").lines, (std::vector<std::string>{"param 2 0.5"}));
}

TEST_F(BridgeTest, MalformedCommandsAnswerWithAnError) {
    for (const char* line : {"bogus", "idle x", "run -5", "midi 0 9", "midi x 90", "transport fast 1", "param 600 1",
                             "getstate", "rate 0"})
        EXPECT_EQ(process.command(line).status.rfind("error ", 0), 0u) << line;
    HeadlessProcess plain({}, home.environment());
    EXPECT_EQ(plain.command("page plugin hello").status.rfind("error ", 0), 0u) << "no editor without --editor";
    EXPECT_EQ(plain.command("run 512").status, "ok");
}

}  // namespace
}  // namespace tolvane::testing
