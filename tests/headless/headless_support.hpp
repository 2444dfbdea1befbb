#pragma once
// Sounds sent the way the page sends them, and small readers of what comes back.
#include <cmath>
#include <string>
#include <vector>

#include "headless_process.hpp"
#include "sounds/base64.hpp"

namespace tolvane::testing {

// A sine of the given frames; stereo sounds carry the same sine on both channels.
inline std::vector<float> sineSamples(std::size_t frames, double rate = 48000.0, double frequency = 440.0) {
    std::vector<float> samples(frames);
    for (std::size_t i = 0; i < frames; ++i)
        samples[i] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * frequency * static_cast<double>(i) / rate));
    return samples;
}

// "samplebegin" (slot given) or "presetsamplebegin" (slot empty), the parts and "sampleend".
inline void sendSound(HeadlessProcess& process, const std::string& slot, const std::string& id, double rate,
                      const std::vector<float>& left, const std::vector<float>& right, const std::string& name) {
    const std::string begin = slot.empty() ? "presetsamplebegin " : "samplebegin " + slot + "|";
    process.command("page plugin " + begin + id + "|" + std::to_string(static_cast<long>(rate)) + "|" +
                    (right.empty() ? "1" : "2") + "|" + std::to_string(left.size()) + "|" + base64Encode(name));
    std::vector<float> all(left);
    all.insert(all.end(), right.begin(), right.end());
    for (std::size_t at = 0; at < all.size(); at += 196608) {
        const std::size_t n = std::min<std::size_t>(196608, all.size() - at);
        process.command("page plugin samplepart " + base64Encode(all.data() + at, n * sizeof(float)));
    }
    process.command("page plugin sampleend");
}

// The fields of a text split at a separator.
inline std::vector<std::string> splitText(const std::string& text, char separator) {
    std::vector<std::string> fields(1);
    for (char c : text) {
        if (c == separator) fields.emplace_back();
        else fields.back().push_back(c);
    }
    return fields;
}

}  // namespace tolvane::testing
