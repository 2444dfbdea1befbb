// Recording through tolvane-headless: the sidechain take, and the microphone from a private
// PulseAudio server with a sine source.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "headless_support.hpp"
#include "sounds/wav_writer.hpp"

namespace tolvane::testing {
namespace {

namespace fs = std::filesystem;

// The take's frames, rate and samples, fetched as the page fetches them.
struct Fetched {
    // Five fields: id, rate, channel count, frame count and the name in Base64.
    std::vector<std::string> head;
    // The parts joined in order of arrival: 32-bit floats, the whole left channel first and then
    // the right.
    std::string bytes;
    std::string done;
};

// Asks once, then gives the child up to 20 idle ticks to deliver. The tick that brings the end
// message is still read to its end, so parts sent along with it are kept. If no end message comes,
// done stays empty and the caller's checks on head and size fail.
Fetched fetchSound(HeadlessProcess& process, const std::string& id) {
    process.command("page plugin samplefetch " + id);
    Fetched out;
    for (int tick = 0; tick < 20 && out.done.empty(); ++tick)
        for (const PageCall& call : process.command("idle").calls()) {
            if (call.name == "windowSampleHead") out.head = splitText(call.text, '|');
            if (call.name == "windowSamplePart") out.bytes += call.text;
            if (call.name == "windowSampleDone") out.done = call.text;
        }
    return out;
}

struct RecordingTest : ::testing::Test {
    // The process is not a member here, because the microphone tests have to add PULSE_SERVER to
    // the environment before the child starts.
    HeadlessHome home;

    // The id of the take announced by "record stop", or "" for an empty take.
    static std::string stopRecording(HeadlessProcess& process) {
        process.command("page plugin record stop");
        const auto recorded = process.command("idle").callsNamed("windowRecorded");
        // The ASSERT macros return without a value and so can't be used in a function that returns
        // a string. The check below keeps a failed expectation from indexing an empty list.
        EXPECT_EQ(recorded.size(), 1u);
        if (recorded.empty() || recorded[0].text.empty()) return std::string();
        const std::vector<std::string> fields = splitText(recorded[0].text, '|');
        EXPECT_EQ(fields.size(), 2u);
        return fields[0];
    }
};

TEST_F(RecordingTest, TheSidechainTakeHoldsWhatTheAudioThreadSaw) {
    HeadlessProcess process({"--editor"}, home.environment());
    process.command("page plugin hello");
    process.command("idle");
    process.command("page plugin record start");
    process.command("idle");
    EXPECT_EQ(stopRecording(process), "") << "stop right after start: nothing recorded";

    // The right channel is generated with 660 as its frequency argument, so the comparisons at the
    // end can tell the channels apart.
    const std::vector<float> left = sineSamples(24000), right = sineSamples(24000, 48000, 660);
    const fs::path input = home.root / "input.wav";
    const std::vector<uint8_t> wav = encodeWav(left, right, 48000);
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // child is told to read it.
    std::ofstream(input, std::ios::binary).write(reinterpret_cast<const char*>(wav.data()),
                                                 static_cast<std::streamsize>(wav.size()));
    ASSERT_EQ(process.command("sidechain " + input.string()).status, "ok");
    process.command("page plugin record start");
    process.command("idle");
    // 24000 frames at 48000 Hz are half a second of audio, handed over in one command.
    process.command("run 24000");
    // while the recorder holds audio the monitor keeps coming, even with the monitor off
    process.command("page plugin monitor off");
    process.command("clock 40");  // past the 30-a-second limit
    const auto monitor = process.command("idle").callsNamed("windowMonitor");
    ASSERT_EQ(monitor.size(), 1u);
    // The full take lasts 0.5 s, but the last snapshot is from shortly before the end of the run.
    // Matching just "0.4" accepts any value from 0.4 up to 0.5.
    EXPECT_NE(monitor[0].text.find(",\"recorded\":0.4"), std::string::npos) << "the last snapshot of the run: "
                                                                          << monitor[0].text;

    const std::string id = stopRecording(process);
    ASSERT_EQ(id.rfind("recording-", 0), 0u);
    const Fetched take = fetchSound(process, id);
    ASSERT_EQ(take.head.size(), 5u);
    EXPECT_EQ(take.head[1], "48000");
    EXPECT_EQ(take.head[2], "2");
    EXPECT_EQ(take.head[3], "24000");
    EXPECT_EQ(base64DecodeText(take.head[4]), "Recording 1");
    // 24000 frames times two channels times four bytes: 192000 bytes, the right channel starting
    // at byte 96000.
    ASSERT_EQ(take.bytes.size(), 24000u * 8);
    // Compared byte for byte, so a single sample that was rescaled or rounded on its way through
    // the recorder fails the test.
    EXPECT_EQ(0, std::memcmp(take.bytes.data(), left.data(), 24000 * 4));
    EXPECT_EQ(0, std::memcmp(take.bytes.data() + 24000 * 4, right.data(), 24000 * 4));

    // a second take within the same second still gets an id of its own
    process.command("page plugin record start");
    process.command("idle");
    process.command("run 4800");
    const std::string second = stopRecording(process);
    ASSERT_EQ(second.rfind("recording-", 0), 0u);
    EXPECT_NE(second, id);
    const Fetched secondTake = fetchSound(process, second);
    ASSERT_EQ(secondTake.head.size(), 5u);
    // The second take holds its own 4800 frames and nothing of the 24000 before it.
    EXPECT_EQ(secondTake.head[3], "4800");
}

// A PulseAudio server of our own with one sine source, on a private socket.
class PrivateSoundServer {
public:
    // Starts the server and waits up to 5 s (100 times 50 ms) for its socket to appear. A server
    // that does not start raises no error here, so the test has to ask running() before it goes
    // on.
    explicit PrivateSoundServer(const fs::path& folder) : socket_(folder / "native") {
        fs::create_directories(folder / "home");
        fs::create_directories(folder / "runtime");
        // A folder used as XDG_RUNTIME_DIR is expected to be open to its owner alone.
        fs::permissions(folder / "runtime", fs::perms::owner_all);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setenv("HOME", (folder / "home").c_str(), 1);
            ::setenv("XDG_RUNTIME_DIR", (folder / "runtime").c_str(), 1);
            ::freopen((folder / "server.log").c_str(), "w", stderr);
            // Anonymous access lets the child connect without sharing an authentication cookie
            // with this server.
            const std::string native = "module-native-protocol-unix socket=" + socket_.string() + " auth-anonymous=1";
            ::execlp("pulseaudio", "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes",
                     "--use-pid-file=no", "-L", native.c_str(), "-L",
                     "module-sine-source source_name=testsine rate=44100 frequency=440", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        for (int i = 0; i < 100 && !fs::exists(socket_); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ~PrivateSoundServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            // Waiting after the signal keeps the server from writing into the folder while the
            // home is being removed.
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    // pid_ stays positive even when the program could not be started, so the socket is what shows
    // that the server came up.
    bool running() const { return pid_ > 0 && fs::exists(socket_); }
    std::string address() const { return "unix:" + socket_.string(); }

private:
    fs::path socket_;
    pid_t pid_ = -1;
};

bool haveSoundServerProgram() { return ::system("command -v pulseaudio >/dev/null 2>&1") == 0; }

TEST_F(RecordingTest, AMicrophoneTakeComesFromThePrivateServersSineSource) {
    if (!haveSoundServerProgram()) GTEST_SKIP() << "pulseaudio is not installed (tools/install-deps.sh test)";
    // Declared before the process and therefore destroyed after it: the child quits while its
    // server still answers, and the fixture's home goes last.
    PrivateSoundServer server(home.root / "pulse");
    ASSERT_TRUE(server.running());
    auto environment = home.environment();
    environment["PULSE_SERVER"] = server.address();
    HeadlessProcess process({"--editor"}, environment);
    process.command("page plugin hello");
    process.command("idle");

    process.command("page plugin micdevices");
    const auto devices = process.command("idle").callsNamed("windowMicDevices");
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].text.rfind("[{\"id\":\"testsine\",\"name\":", 0), 0u) << devices[0].text;

    // The device id travels in Base64, as the list above gave it: "testsine".
    process.command("page plugin record mic " + base64Encode(std::string("testsine")));
    bool heard = false;
    // Up to 40 rounds of ten ticks. Once a level with both peaks at 0.5 has been seen, heard stays
    // true and the loop ends.
    for (int round = 0; round < 40 && !heard; ++round)  // the sine source delivers in long blocks
        for (const PageCall& level : process.command("idle 10").callsNamed("windowMicLevel"))
            heard = heard || level.text.rfind("{\"input\":[0.5,0.5]", 0) == 0;
    EXPECT_TRUE(heard) << "the level shows the sine's peaks";

    const std::string id = stopRecording(process);
    ASSERT_EQ(id.rfind("recording-", 0), 0u);
    const Fetched take = fetchSound(process, id);
    ASSERT_EQ(take.head.size(), 5u);
    // The take keeps the rate of the device, 44100, not the 48000 that the host side runs at.
    EXPECT_EQ(take.head[1], "44100");
    EXPECT_EQ(take.head[2], "2") << "a one-channel device gives both channels";
    const std::size_t frames = std::stoul(take.head[3]);
    // More than a tenth of a second at 44100 Hz, so the peak below is taken over many periods of
    // the sine.
    ASSERT_GT(frames, 4410u);
    ASSERT_EQ(take.bytes.size(), frames * 8);
    EXPECT_EQ(0, std::memcmp(take.bytes.data(), take.bytes.data() + frames * 4, frames * 4)) << "right equals left";
    float peak = 0.0f;
    for (std::size_t i = 0; i < frames; ++i) {
        float v = 0.0f;
        // Copied out byte by byte, because a string's buffer promises no alignment for floats.
        std::memcpy(&v, take.bytes.data() + i * 4, 4);
        peak = std::max(peak, std::fabs(v));
    }
    // The samples need not hit the crest of the sine exactly, hence the tolerance.
    EXPECT_NEAR(peak, 0.5f, 0.01f);

    // a device that is not there is reported, and leaves nothing running
    process.command("page plugin record mic " + base64Encode(std::string("no-such-device")));
    const auto problem = process.command("idle").callsNamed("windowMicProblem");
    ASSERT_EQ(problem.size(), 1u);
    EXPECT_EQ(problem[0].text, "That microphone is not there any more. Pick another input.");
    // Stopping is still answered with one "windowRecorded", whose text is empty because no take
    // was begun.
    EXPECT_EQ(stopRecording(process), "");
}

TEST_F(RecordingTest, AMicrophoneWithoutASoundServerReportsTheProblem) {
    auto environment = home.environment();
    // Nothing creates this socket, so connecting fails whether or not the machine has a sound
    // server of its own.
    environment["PULSE_SERVER"] = "unix:" + (home.root / "no-server").string();
    HeadlessProcess process({"--editor"}, environment);
    process.command("page plugin hello");
    process.command("idle");
    process.command("page plugin micdevices");
    // Without a server the device list is still answered, as an empty array. The problem is
    // reported when a recording is asked for.
    EXPECT_EQ(process.command("idle").callsNamed("windowMicDevices").at(0).text, "[]");
    process.command("page plugin record mic ");
    const auto problem = process.command("idle").callsNamed("windowMicProblem");
    ASSERT_EQ(problem.size(), 1u);
    EXPECT_EQ(problem[0].text, "No sound server answered (PulseAudio or PipeWire). Start it, or use Sidechain.");
    process.command("idle 3");
    EXPECT_EQ(stopRecording(process), "");
}

}  // namespace
}  // namespace tolvane::testing
