// Microphones through Core Audio in shared mode, and the editor's capture thread on them. The
// WindowsMicrophone tests run against a private PulseAudio whose default input is a 440 Hz
// sine (wine's audio goes to PulseAudio); the others need no sound server at all.
#include <windows.h>
#include <audioclient.h>
#include <mmdeviceapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "editor/mic_capture.hpp"
#include "platform/capture_format_windows.hpp"
#include "platform/microphone.hpp"
#include "platform/utf16_windows.hpp"

namespace tolvane {
namespace {

const std::string GONE = "That microphone is not there any more. Pick another input.";

TEST(WindowsMicrophoneTexts, EachFailingStatusHasItsText) {
    struct Case {
        uint32_t status;
        std::string text;
    } cases[] = {
        {0x88890004, GONE},
        {0x80070490, GONE},
        {0x8889000A, "Another program holds this input for itself (often the DAW's ASIO driver). Pick another "
                     "input, or use Sidechain."},
        {0x80070005, "Windows does not let apps use the microphone. Windows Settings > Privacy & security > "
                     "Microphone: allow desktop apps. Or use Sidechain."},
        {0x88890008, "The microphone could not be opened (Windows error 0x88890008). Pick another input, or use "
                     "Sidechain."},
        {0x80004005, "The microphone could not be opened (Windows error 0x80004005). Pick another input, or use "
                     "Sidechain."},
    };
    for (const Case& c : cases) {
        const std::string text = microphoneProblemText(static_cast<int>(c.status));
        EXPECT_EQ(text, c.text) << std::hex << c.status;
        EXPECT_LT(text.size(), 160u);
    }
}

// A mix format of the given tag, channels and bytes per sample; for the extensible tag the
// sub-format is float or PCM as asked.
WAVEFORMATEXTENSIBLE mixFormat(WORD tag, WORD channels, WORD bytes, bool floatSubFormat = false, WORD extra = 22) {
    WAVEFORMATEXTENSIBLE format{};
    format.Format.wFormatTag = tag;
    format.Format.nChannels = channels;
    format.Format.nSamplesPerSec = 48000;
    format.Format.nBlockAlign = static_cast<WORD>(channels * bytes);
    format.Format.wBitsPerSample = static_cast<WORD>(8 * bytes);
    format.Format.cbSize = tag == WAVE_FORMAT_EXTENSIBLE ? extra : 0;
    const GUID pcm = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
    const GUID ieeeFloat = {0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
    format.SubFormat = floatSubFormat ? ieeeFloat : pcm;
    return format;
}

TEST(WindowsMicrophoneTexts, MixFormatsAreReadOrRefused) {
    struct Case {
        const char* what;
        WAVEFORMATEXTENSIBLE format;
        HRESULT result;
        bool isFloat;
    } cases[] = {
        {"float", mixFormat(WAVE_FORMAT_IEEE_FLOAT, 2, 4), S_OK, true},
        {"extensible float", mixFormat(WAVE_FORMAT_EXTENSIBLE, 2, 4, true), S_OK, true},
        {"extensible, short extension", mixFormat(WAVE_FORMAT_EXTENSIBLE, 2, 4, true, 0), S_OK, false},
        {"16-bit", mixFormat(WAVE_FORMAT_PCM, 1, 2), S_OK, false},
        {"extensible 24-bit", mixFormat(WAVE_FORMAT_EXTENSIBLE, 2, 3), S_OK, false},
        {"32-bit integer", mixFormat(WAVE_FORMAT_PCM, 2, 4), S_OK, false},
        {"8-bit", mixFormat(WAVE_FORMAT_PCM, 2, 1), AUDCLNT_E_UNSUPPORTED_FORMAT, false},
        {"64-bit float", mixFormat(WAVE_FORMAT_IEEE_FLOAT, 2, 8), AUDCLNT_E_UNSUPPORTED_FORMAT, true},
        {"no channels", mixFormat(WAVE_FORMAT_IEEE_FLOAT, 0, 4), AUDCLNT_E_UNSUPPORTED_FORMAT, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CaptureLayout layout;
        EXPECT_EQ(captureLayoutOf(c.format.Format, layout), c.result);
        EXPECT_EQ(layout.isFloat, c.isFloat);
    }
}

TEST(WindowsMicrophoneTexts, SamplesBecomeFloats) {
    struct Case {
        int bytesPerSample;
        bool isFloat;
        std::vector<BYTE> bytes;
        float value;
    } cases[] = {
        {2, false, {0x00, 0x80}, -1.0f},
        {2, false, {0x00, 0x40}, 0.5f},
        {3, false, {0x00, 0x00, 0x80}, -1.0f},
        {3, false, {0x00, 0x00, 0xC0}, -0.5f},
        {3, false, {0xFF, 0xFF, 0x7F}, 8388607.0f / 8388608.0f},
        {4, false, {0x00, 0x00, 0x00, 0x80}, -1.0f},
        {4, false, {0x00, 0x00, 0x00, 0x20}, 0.25f},
        {4, true, {0x00, 0x00, 0x40, 0xBF}, -0.75f},
    };
    for (const Case& c : cases) {
        CaptureLayout layout;
        layout.channels = 1;
        layout.bytesPerSample = c.bytesPerSample;
        layout.isFloat = c.isFloat;
        EXPECT_EQ(captureSample(c.bytes.data(), layout), c.value) << c.bytesPerSample << " bytes";
    }
}

TEST(WindowsMicrophoneWithoutServer, ListsNothingAndOpeningFailsWithAText) {
    auto microphones = makeSystemMicrophones();
    EXPECT_TRUE(microphones->listDevices().empty());
    std::string problem;
    EXPECT_EQ(microphones->open("", problem), nullptr);
    EXPECT_FALSE(problem.empty());
}

// Frequency from the rising zero crossings of a stretch of samples.
double frequencyOf(const std::vector<float>& samples, double rate) {
    std::size_t first = 0, last = 0, crossings = 0;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        if (samples[i - 1] < 0.0f && samples[i] >= 0.0f) {
            if (crossings == 0) first = i;
            last = i;
            ++crossings;
        }
    }
    return crossings < 2 ? 0.0 : (crossings - 1) * rate / static_cast<double>(last - first);
}

// The id of the default capture endpoint, asked of Core Audio directly.
std::string defaultCaptureId() {
    std::string id;
    std::thread asker([&id] {
        if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return;
        IMMDeviceEnumerator* enumerator = nullptr;
        IMMDevice* device = nullptr;
        LPWSTR wideId = nullptr;
        if (SUCCEEDED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                                       __uuidof(IMMDeviceEnumerator), reinterpret_cast<void**>(&enumerator))) &&
            SUCCEEDED(enumerator->GetDefaultAudioEndpoint(eCapture, eConsole, &device)) &&
            SUCCEEDED(device->GetId(&wideId))) {
            id = toUtf8(wideId);
            CoTaskMemFree(wideId);
        }
        if (device) device->Release();
        if (enumerator) enumerator->Release();
        CoUninitialize();
    });
    asker.join();
    return id;
}

TEST(WindowsMicrophone, ListsTheDefaultFirstAndTheFriendlyNames) {
    const std::vector<MicrophoneDevice> devices = makeSystemMicrophones()->listDevices();
    ASSERT_FALSE(devices.empty());
    EXPECT_EQ(devices.front().id, defaultCaptureId());
    bool sineListed = false;
    for (const MicrophoneDevice& device : devices) {
        std::printf("microphone \"%s\" (%s)\n", device.name.c_str(), device.id.c_str());
        EXPECT_FALSE(device.id.empty());
        sineListed = sineListed || device.name == "Sine source at 440 Hz";  // PulseAudio's description
    }
    EXPECT_TRUE(sineListed);
}

// The editor's capture thread on the default input, as "record mic" with an empty id runs it.
TEST(WindowsMicrophone, TheCaptureThreadRecordsTheDefaultInputAt440Hz) {
    auto microphones = makeSystemMicrophones();
    MicCapture capture(*microphones);
    ASSERT_EQ(capture.start(""), "");
    float peakLeft = 0.0f, peakRight = 0.0f;
    double seconds = 0.0;
    // wine hands the sine source over in bursts: wait until 0.1 s is there (a bounded wait)
    for (int round = 0; round < 1000 && seconds < 0.1 && capture.running(); ++round) {
        Sleep(10);
        float left = 0.0f, right = 0.0f;
        capture.readLevel(left, right, seconds);
        peakLeft = std::max(peakLeft, left);
        peakRight = std::max(peakRight, right);
    }
    capture.stop();
    std::vector<float> left, right;
    double rate = 0.0;
    ASSERT_TRUE(capture.take(left, right, rate));
    EXPECT_GT(rate, 8000.0);
    ASSERT_GE(left.size(), static_cast<std::size_t>(rate / 10));
    ASSERT_EQ(right.size(), left.size());
    EXPECT_NEAR(peakLeft, 0.5f, 0.05f);  // the sine source's amplitude
    EXPECT_NEAR(peakRight, 0.5f, 0.05f);
    // the first packets may be the stream's start-up silence: measure after the first quarter
    const std::size_t from = left.size() / 4;
    const double frequencyLeft = frequencyOf(std::vector<float>(left.begin() + from, left.end()), rate);
    const double frequencyRight = frequencyOf(std::vector<float>(right.begin() + from, right.end()), rate);
    EXPECT_NEAR(frequencyLeft, 440.0, 4.0);
    EXPECT_NEAR(frequencyRight, 440.0, 4.0);
    std::printf("captured %zu frames at %.0f Hz: %.2f Hz left, %.2f Hz right, peaks %.3f %.3f\n", left.size(), rate,
                frequencyLeft, frequencyRight, peakLeft, peakRight);
}

TEST(WindowsMicrophone, AMissingDeviceGivesItsText) {
    auto microphones = makeSystemMicrophones();
    std::string problem;
    std::unique_ptr<MicrophoneStream> stream;
    std::thread capture([&] {
        stream = microphones->open("{0.0.1.00000000}.{00000000-0000-0000-0000-000000000000}", problem);
    });
    capture.join();
    EXPECT_EQ(stream, nullptr);
    EXPECT_EQ(problem, GONE);
}

}  // namespace
}  // namespace tolvane
