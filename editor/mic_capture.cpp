#include "editor/mic_capture.hpp"

#include <algorithm>
#include <cmath>
#include <future>

namespace tolvane {

MicCapture::~MicCapture() { stop(); }

std::string MicCapture::start(const std::string& deviceId, double seconds) {
    stop();
    stopRequested_ = false;
    running_ = true;
    std::promise<std::string> report;
    std::future<std::string> reported = report.get_future();
    thread_ = std::thread(&MicCapture::capture, this, deviceId, seconds, &report);
    std::string problem = reported.get();
    if (!problem.empty()) stop();
    return problem;
}

void MicCapture::stop() {
    stopRequested_ = true;
    if (thread_.joinable()) thread_.join();
    running_ = false;
}

bool MicCapture::take(std::vector<float>& left, std::vector<float>& right, double& sampleRate) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (left_.empty()) return false;
    left = std::move(left_);
    right = std::move(right_);
    sampleRate = sampleRate_;
    left_.clear();
    right_.clear();
    return true;
}

void MicCapture::drop() {
    std::vector<float> left, right;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        left.swap(left_);
        right.swap(right_);
    }
}

void MicCapture::readLevel(float& peakLeft, float& peakRight, double& recordedSeconds) {
    std::lock_guard<std::mutex> lock(mutex_);
    peakLeft = peakLeft_;
    peakRight = peakRight_;
    peakLeft_ = peakRight_ = 0.0f;
    recordedSeconds = sampleRate_ > 0.0 ? static_cast<double>(left_.size()) / sampleRate_ : 0.0;
}

void MicCapture::capture(std::string deviceId, double seconds, std::promise<std::string>* report) {
    std::string problem;
    std::unique_ptr<MicrophoneStream> stream = microphones_.open(deviceId, problem);
    if (!stream) {
        running_ = false;
        report->set_value(problem.empty() ? std::string("The microphone could not be opened.") : problem);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        sampleRate_ = stream->sampleRate();
        capacity_ = static_cast<uint64_t>(std::max(0.0, seconds * sampleRate_));
        left_.clear();
        right_.clear();
        left_.reserve(capacity_);
        right_.reserve(capacity_);
        peakLeft_ = peakRight_ = 0.0f;
    }
    report->set_value(std::string());  // from here on `report` may be gone

    std::vector<float> left, right;
    while (!stopRequested_) {
        left.clear();
        right.clear();
        if (!stream->readPackets(left, right)) break;
        float peakL = 0.0f, peakR = 0.0f;
        for (float v : left) peakL = std::max(peakL, std::fabs(v));
        for (float v : right) peakR = std::max(peakR, std::fabs(v));
        std::lock_guard<std::mutex> lock(mutex_);
        const uint64_t room = capacity_ - std::min<uint64_t>(capacity_, left_.size());
        const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(room, left.size()));
        left_.insert(left_.end(), left.begin(), left.begin() + static_cast<std::ptrdiff_t>(n));
        right_.insert(right_.end(), right.begin(), right.begin() + static_cast<std::ptrdiff_t>(n));
        peakLeft_ = std::max(peakLeft_, peakL);
        peakRight_ = std::max(peakRight_, peakR);
        if (left_.size() >= capacity_) break;
    }
    stream.reset();
    running_ = false;
}

}  // namespace tolvane
