// The editor's moving parts on their own: outgoing sample parts, free-name files, the
// microphone capture over a scripted device and the page bridge over a recording view.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "editor/mic_capture.hpp"
#include "editor/outgoing_sample.hpp"
#include "editor/tolvane_ui.hpp"
#include "platform/free_name_file.hpp"
#include "test_sounds.hpp"

namespace tolvane {
namespace {

struct Sent {
    std::string name;
    std::size_t size;
};

TEST(OutgoingSampleParts, PartsFollowTheByteCountFourPerTick) {
    const struct {
        std::size_t frames;
        bool stereo;
        std::vector<std::vector<std::size_t>> ticks;  // part sizes per tick
    } cases[] = {
        {196608, false, {{786432}}},
        {196609, false, {{786432, 4}}},
        {0, false, {{0}}},
        {1000000, true, {{786432, 786432, 786432, 786432}, {786432, 786432, 786432, 786432}, {786432, 786432, 135680}}},
    };
    for (const auto& c : cases) {
        std::vector<Sent> sent;
        OutgoingSample out([&](std::string_view name, std::string_view text) { sent.push_back({std::string(name), text.size()}); });
        const SoundData sound = testing::makeSine("s", 440.0, c.frames, c.stereo);
        out.start("s", &sound);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].name, "windowSampleHead");
        for (std::size_t tick = 0; tick < c.ticks.size(); ++tick) {
            sent.clear();
            out.sendParts();
            std::vector<std::size_t> parts;
            for (const Sent& s : sent)
                if (s.name == "windowSamplePart") parts.push_back(s.size);
            EXPECT_EQ(parts, c.ticks[tick]) << c.frames << " frames, tick " << tick;
            EXPECT_EQ(sent.back().name == "windowSampleDone", tick + 1 == c.ticks.size());
        }
        EXPECT_FALSE(out.active());
    }
}

TEST(OutgoingSampleParts, HeadTextAndAbandonedTransfers) {
    SoundData sound = testing::makeSine("x", 440.0, 10, false, 192000.0);
    sound.name = "a|b\n";
    EXPECT_EQ(OutgoingSample::headText(sound, "x"), "x|1.92e+05|1|10|YXxiCg==");
    std::vector<std::string> sent;
    OutgoingSample out([&](std::string_view name, std::string_view text) {
        sent.push_back(std::string(name) + (name == "windowSamplePart" ? "" : " " + std::string(text)));
    });
    const SoundData big = testing::makeSine("big", 440.0, 2000000, true);
    out.start("big", &big);
    out.sendParts();
    sent.clear();
    out.start("", nullptr);
    EXPECT_EQ(sent, (std::vector<std::string>{"windowSampleDone |missing"})) << "the first one ends without a word";
    out.sendParts();
    EXPECT_EQ(sent.size(), 1u);
}

TEST(FreeNameFile, NeverReplacesAFileAndGivesUpAfterAThousand) {
    testing::TemporaryDataHome folderHolder;
    const std::string folder = folderHolder.path().string();
    const auto inFolder = [&](const char* name) { return (folderHolder.path() / name).string(); };  // the system's separator
    const uint8_t bytes[3] = {1, 2, 3};
    EXPECT_EQ(createFreeNameFile(folder, "take", bytes, 3), inFolder("take"));
    EXPECT_EQ(createFreeNameFile(folder, "take", bytes, 3), inFolder("take 2"));
    EXPECT_EQ(std::filesystem::file_size(folder + "/take"), 3u);
    for (unsigned i = 1; i <= 1000; ++i) std::ofstream(folder + "/" + freeNameCandidate("full.wav", i)) << "x";
    EXPECT_EQ(createFreeNameFile(folder, "full.wav", bytes, 3), "");
    EXPECT_EQ(createFreeNameFile(folder + "/missing", "a.wav", bytes, 3), "");
}

// A device that hands out a scripted number of mono packets, then fails.
class ScriptedMicrophones final : public Microphones {
public:
    std::vector<MicrophoneDevice> listDevices() override { return {{"one", "One"}}; }
    std::unique_ptr<MicrophoneStream> open(const std::string& id, std::string& problem) override {
        if (id == "broken") {
            problem = "That microphone is not there any more. Pick another input.";
            return nullptr;
        }
        return std::make_unique<Stream>();
    }

private:
    struct Stream final : MicrophoneStream {
        int packets = 0;
        double sampleRate() const override { return 100.0; }
        bool readPackets(std::vector<float>& left, std::vector<float>& right) override {
            if (++packets > 50) return false;
            for (int i = 0; i < 37; ++i) {
                left.push_back(i == 3 ? -0.75f : 0.25f);
                right.push_back(left.back());
            }
            return true;
        }
    };
};

TEST(MicCaptureThread, CutsAtTheLengthAndKeepsPeaks) {
    ScriptedMicrophones microphones;
    MicCapture capture(microphones);
    EXPECT_EQ(capture.start("broken"), "That microphone is not there any more. Pick another input.");
    EXPECT_FALSE(capture.running());
    EXPECT_EQ(capture.start("one", 3.0), "");
    // the scripted device delivers at once: the thread ends soon (a busy machine may take seconds)
    for (int i = 0; i < 10000 && capture.running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_FALSE(capture.running()) << "ends by itself at the length";
    float left = 0, right = 0;
    double seconds = 0;
    capture.readLevel(left, right, seconds);
    EXPECT_FLOAT_EQ(left, 0.75f);
    EXPECT_DOUBLE_EQ(seconds, 3.0);
    std::vector<float> l, r;
    double rate = 0;
    ASSERT_TRUE(capture.take(l, r, rate));
    EXPECT_EQ(l.size(), 300u);
    EXPECT_EQ(l, r);
    EXPECT_DOUBLE_EQ(rate, 100.0);
    EXPECT_FALSE(capture.take(l, r, rate)) << "taken once";
}

}  // namespace
}  // namespace tolvane
