// The editor's end of the channel to its web-view helper: frames cut from any split of the byte
// stream, and a helper process that may be slow, crash or refuse to quit.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "editor/linux/helper_frames.hpp"
#include "editor/linux/helper_process.hpp"

namespace tolvane {
namespace {

std::string framesOf(const std::vector<std::pair<char, std::string>>& frames) {
    std::string bytes;
    for (const auto& [kind, payload] : frames) appendFrame(bytes, kind, payload);
    return bytes;
}

TEST(HelperFrames, EverySplitOfTheStreamGivesTheSameFrames) {
    const std::vector<std::pair<char, std::string>> sent = {
        {frame::SCRIPT, "stateChanged('a','b')"}, {frame::QUIT, ""}, {frame::POSTED, std::string(1000, 'x')},
        {frame::POSTED, std::string("with\0nul\nand line", 17)}};
    const std::string bytes = framesOf(sent);
    for (std::size_t split = 0; split <= bytes.size(); ++split) {
        FrameReader reader;
        std::vector<Frame> received;
        ASSERT_TRUE(reader.feed(bytes.data(), split, received));
        ASSERT_TRUE(reader.feed(bytes.data() + split, bytes.size() - split, received));
        ASSERT_EQ(received.size(), sent.size()) << "split at " << split;
        for (std::size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(received[i].kind, sent[i].first);
            EXPECT_EQ(received[i].payload, sent[i].second);
        }
        EXPECT_EQ(reader.pending(), 0u);
    }
}

TEST(HelperFrames, AnOversizedLengthBreaksTheStream) {
    FrameReader reader;
    std::vector<Frame> received;
    const char header[] = {frame::POSTED, '\xff', '\xff', '\xff', '\x7f'};
    EXPECT_FALSE(reader.feed(header, sizeof header, received));
    const std::string good = framesOf({{frame::POSTED, "late"}});
    EXPECT_FALSE(reader.feed(good.data(), good.size(), received));
    EXPECT_TRUE(received.empty());
}

// Pumps until `count` frames have come or the helper has gone (at most 5 s).
std::vector<Frame> collect(HelperProcess& helper, std::size_t count) {
    std::vector<Frame> frames;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (frames.size() < count && std::chrono::steady_clock::now() < end) {
        if (!helper.pump(frames)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return frames;
}

bool reaped(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) < 0 && errno == ECHILD; }

TEST(HelperProcess, CarriesTextsLargerThanTheSocketBothWays) {
    HelperProcess helper;
    ASSERT_TRUE(helper.start(FAKE_HELPER, {"--mode", "echo"}));
    const std::string big(3 * 1024 * 1024, 'q');
    helper.send(frame::SCRIPT, big);  // more than the socket holds: the rest waits for pump
    helper.send(frame::SCRIPT, "second");
    const std::vector<Frame> frames = collect(helper, 2);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].payload, big);
    EXPECT_EQ(frames[1].payload, "second");
    const pid_t pid = helper.pid();
    helper.stop();
    EXPECT_TRUE(reaped(pid));
}

TEST(HelperProcess, HandsTheHelperOnlyItsChannel) {
    const int leaked = open("/dev/null", O_RDONLY);  // a host descriptor without close-on-exec
    ASSERT_GE(leaked, 0);
    HelperProcess helper;
    ASSERT_TRUE(helper.start(FAKE_HELPER, {"--mode", "fds"}));
    const std::vector<Frame> frames = collect(helper, 1);
    close(leaked);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].payload, "0 1 2 3");
}

TEST(HelperProcess, ACrashedHelperLeavesTheEditorRunningWithoutSigpipe) {
    HelperProcess helper;
    ASSERT_TRUE(helper.start(FAKE_HELPER, {"--mode", "crash"}));
    helper.send(frame::SCRIPT, "die");
    std::vector<Frame> frames;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (helper.pump(frames) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_FALSE(helper.running());
    // writing to the dead end would raise SIGPIPE and end this process without MSG_NOSIGNAL
    for (int i = 0; i < 100; ++i) helper.send(frame::SCRIPT, std::string(10000, 'z'));
    EXPECT_FALSE(helper.pump(frames));
    helper.stop();
}

TEST(HelperProcess, AHelperThatIgnoresQuitIsKilledAfterTheWait) {
    HelperProcess helper;
    ASSERT_TRUE(helper.start(FAKE_HELPER, {"--mode", "stubborn"}));
    const pid_t pid = helper.pid();
    const auto start = std::chrono::steady_clock::now();
    helper.stop(100);
    // it does not wait for the helper for ever (how long a kill takes is up to a busy machine)
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(20));
    EXPECT_TRUE(reaped(pid));
    EXPECT_FALSE(helper.running());
}

TEST(HelperProcess, AMissingProgramIsReportedAndNothingIsSent) {
    HelperProcess helper;
    EXPECT_FALSE(helper.start("/nonexistent/tolvane-webview", {}));
    helper.send(frame::SCRIPT, "x");
    std::vector<Frame> frames;
    EXPECT_FALSE(helper.pump(frames));
}

}  // namespace
}  // namespace tolvane
