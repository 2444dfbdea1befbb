#pragma once
// A microphone capture of at most a given length on a thread of its own, with running peaks.
#include <atomic>
#include <cstdint>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/microphone.hpp"

namespace tolvane {

class MicCapture {
public:
    // Editor thread.
    explicit MicCapture(Microphones& microphones) : microphones_(microphones) {}
    // Stops and joins the thread. Editor thread.
    ~MicCapture();
    MicCapture(const MicCapture&) = delete;
    MicCapture& operator=(const MicCapture&) = delete;

    // Stops a former capture, starts the thread on the device (empty id: the default) and waits
    // for its first report: the empty text when it runs, else the problem text. Editor thread.
    std::string start(const std::string& deviceId, double seconds = 60.0);
    // Asks the thread to end and joins it; the frames stay. Editor thread.
    void stop();
    // Moves the frames out; false when none were captured. Call after stop. Editor thread.
    bool take(std::vector<float>& left, std::vector<float>& right, double& sampleRate);
    // Drops the frames. Editor thread.
    void drop();
    // The peaks since the last call (then reset) and the seconds held. Editor thread.
    void readLevel(float& peakLeft, float& peakRight, double& recordedSeconds);
    // True from start until the thread ends. Any thread.
    bool running() const { return running_.load(); }

private:
    void capture(std::string deviceId, double seconds, std::promise<std::string>* report);

    Microphones& microphones_;
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::atomic<bool> stopRequested_{false};
    std::mutex mutex_;
    std::vector<float> left_, right_;
    uint64_t capacity_ = 0;
    double sampleRate_ = 0.0;
    float peakLeft_ = 0.0f, peakRight_ = 0.0f;
};

}  // namespace tolvane
