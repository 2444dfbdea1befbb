#pragma once
// Measuring tones in rendered sound, for the tests that hear what the instrument plays.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace tolvane::testing {

// The amplitude of the tone at `hz` in samples [from, to): a Hann-windowed DFT at that frequency.
inline double toneLevel(const std::vector<float>& x, std::size_t from, std::size_t to, double hz, double rate = 48000.0) {
    constexpr double TWO_PI = 6.283185307179586;
    double re = 0.0, im = 0.0, weights = 0.0;
    const double n = static_cast<double>(to - from);
    for (std::size_t i = from; i < to; ++i) {
        const double k = static_cast<double>(i - from);
        const double w = 0.5 - 0.5 * std::cos(TWO_PI * (k + 0.5) / n);
        const double phase = TWO_PI * hz * k / rate;
        re += w * x[i] * std::cos(phase);
        im -= w * x[i] * std::sin(phase);
        weights += w;
    }
    return 2.0 * std::sqrt(re * re + im * im) / weights;
}

inline double decibels(double ratio) { return 20.0 * std::log10(std::max(ratio, 1e-30)); }

}  // namespace tolvane::testing
