#pragma once
// Microphone capture behind a narrow interface: the device list and one opened device.
#include <memory>
#include <string>
#include <vector>

namespace tolvane {

struct MicrophoneDevice {
    std::string id;    // UTF-8, opaque; empty never occurs in a list
    std::string name;  // UTF-8, shown to the user
};

// One opened capture device, 32-bit float samples. Used by one thread at a time.
class MicrophoneStream {
public:
    virtual ~MicrophoneStream() = default;
    // The device's rate in frames per second. The capture thread.
    virtual double sampleRate() const = 0;
    // Waits up to about 10 ms, then appends every frame that has arrived: channel 1 to left,
    // channel 2 (channel 1 again for a one-channel device) to right. False once the device has
    // failed (pulled out, server gone). The capture thread.
    virtual bool readPackets(std::vector<float>& left, std::vector<float>& right) = 0;
};

class Microphones {
public:
    virtual ~Microphones() = default;
    // The capture devices, the default device first. Empty when none can be listed. Editor thread.
    virtual std::vector<MicrophoneDevice> listDevices() = 0;
    // Opens a device (an empty id: the default device) and starts it. On failure null, with a
    // problem text for the user in `problem`. The capture thread.
    virtual std::unique_ptr<MicrophoneStream> open(const std::string& id, std::string& problem) = 0;
};

// The system's microphones (PulseAudio's client library on Linux, Core Audio in shared mode on
// Windows). Editor thread.
std::unique_ptr<Microphones> makeSystemMicrophones();

// The problem text for the system's error code (pa_context_errno on Linux, the failing HRESULT
// on Windows), in at most 160 bytes. Any thread.
std::string microphoneProblemText(int systemError);

}  // namespace tolvane
