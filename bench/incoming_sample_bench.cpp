// Receiving a long sound from the page: the time and the peak memory of assembling a 176 MB
// stereo sound (22,000,000 frames) from "samplepart" messages as the page sends them (one
// channel after the other, 196,608 frames a part). A plain program that prints its figures.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "sounds/base64.hpp"
#include "sounds/incoming_sample.hpp"

namespace {

// A figure of /proc/self/status in kB ("VmRSS", "VmHWM").
long statusKilobytes(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, std::strlen(key), key) == 0) return std::stol(line.substr(std::strlen(key) + 1));
    return -1;
}

}  // namespace

int main() {
    using namespace tolvane;
    constexpr uint64_t FRAMES = 22000000;
    constexpr std::size_t PART_FRAMES = 196608;
    // Every part carries the same samples, so the page's texts take no memory of their own.
    std::vector<float> samples(PART_FRAMES);
    for (std::size_t i = 0; i < PART_FRAMES; ++i) samples[i] = static_cast<float>(i % 200) / 100.0f - 1.0f;
    const std::string fullPart = base64Encode(samples.data(), samples.size() * 4);
    const std::string lastPart = base64Encode(samples.data(), (FRAMES % PART_FRAMES) * 4);
    const long before = statusKilobytes("VmRSS:");

    const auto start = std::chrono::steady_clock::now();
    IncomingSample incoming;
    incoming.beginIncomingSample("0|file-long|48000|2|" + std::to_string(FRAMES) + "|", false);
    for (int channel = 0; channel < 2; ++channel) {
        for (uint64_t sent = 0; sent < FRAMES; sent += PART_FRAMES)
            incoming.appendIncomingSample(FRAMES - sent >= PART_FRAMES ? fullPart : lastPart);
    }
    const auto finished = incoming.finishIncomingSample();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!finished || finished->sound.left.size() != FRAMES || finished->sound.right.size() != FRAMES) {
        std::fprintf(stderr, "the sound did not arrive whole\n");
        return 1;
    }
    const double soundMb = static_cast<double>(FRAMES) * 8.0 / 1e6;
    const double peakMb = static_cast<double>(statusKilobytes("VmHWM:") - before) * 1024.0 / 1e6;
    std::printf("incoming sample: %.0f MB stereo sound in %.3f s, peak %.0f MB above the start (%.2f x the sound)\n",
                soundMb, seconds, peakMb, peakMb / soundMb);
    return 0;
}
