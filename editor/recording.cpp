#include "editor/recording.hpp"

#include <ctime>
#include <memory>

#include "editor/page_json.hpp"
#include "sounds/base64.hpp"

namespace tolvane {
void Recording::command(std::string_view argument) {
    if (argument == "start") {
        endMicrophone();
        plugin_.startSidechainRecording();
    } else if (argument == "cancel") {
        endMicrophone();
        plugin_.cancelSidechainRecording();
    } else if (argument == "stop") {
        takeRecording();
    } else if (argument.substr(0, 4) == "mic ") {
        openMicrophone(argument.substr(4));
    }
}

void Recording::endMicrophone() {
    if (micActive_) {
        capture_.stop();
        capture_.drop();
    }
    micActive_ = false;
}

void Recording::openMicrophone(std::string_view encodedId) {
    plugin_.cancelSidechainRecording();
    const std::string problem = capture_.start(base64DecodeText(encodedId));
    if (problem.empty()) {
        micActive_ = true;
        return;
    }
    micActive_ = false;
    send_("windowMicProblem", problem);
}

void Recording::takeRecording() {
    SoundData take;
    bool taken = false;
    if (micActive_) {
        capture_.stop();
        taken = capture_.take(take.left, take.right, take.sampleRate);
    } else {
        taken = plugin_.takeSidechainRecording(take);
    }
    micActive_ = false;
    if (!taken) {
        send_("windowRecorded", "");
        return;
    }
    take.name = "Recording " + std::to_string(++recordingCounter_);
    take.id = "recording-" + std::to_string(static_cast<long long>(std::time(nullptr)));
    // A second take within the same second would share the first one's id, and the page, which
    // keeps sounds by id, would play the first take for it: such a take gets the counter too.
    if (sounds_.findSound(take.id)) take.id += "-" + std::to_string(recordingCounter_);
    const std::string reply = take.id + "|" + base64Encode(take.name);
    sounds_.setLatestRecording(std::make_shared<const SoundData>(std::move(take)));
    send_("windowRecorded", reply);
}

void Recording::sendDevices() { send_("windowMicDevices", micDevicesJson(microphones_.listDevices())); }

void Recording::levelStep() {
    if (!micActive_) return;
    const double now = clock_();
    if (now - lastMicLevelTime_ < 1.0 / 30.0) return;
    lastMicLevelTime_ = now;
    float left = 0.0f, right = 0.0f;
    double recorded = 0.0;
    capture_.readLevel(left, right, recorded);
    send_("windowMicLevel", micLevelJson(left, right, recorded));
}

}  // namespace tolvane
