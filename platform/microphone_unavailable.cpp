// Builds without a sound-server client library: no devices, and every open fails.
#include <cstdio>

#include "platform/microphone.hpp"

namespace tolvane {
namespace {

class NoMicrophones final : public Microphones {
public:
    std::vector<MicrophoneDevice> listDevices() override { return {}; }
    std::unique_ptr<MicrophoneStream> open(const std::string&, std::string& problem) override {
        problem = microphoneProblemText(-1);
        return nullptr;
    }
};

}  // namespace

std::string microphoneProblemText(int) {
    return "This build has no microphone support. Use Sidechain.";
}

std::unique_ptr<Microphones> makeSystemMicrophones() { return std::make_unique<NoMicrophones>(); }

}  // namespace tolvane
