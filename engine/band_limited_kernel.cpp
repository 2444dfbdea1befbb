// The windowed-sinc table and the band-limited read of one sample.
#include "engine/band_limited_kernel.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tolvane {
namespace {

constexpr int PHASES = 2048;        // table points per source frame
constexpr double KAISER_BETA = 10.0;  // about 100 dB of stopband

// Zeroth-order modified Bessel function of the first kind, by its series.
double besselI0(double x) {
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 64; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
        if (term < sum * 1e-17) break;
    }
    return sum;
}

const std::vector<double>& kernel() {
    static const std::vector<double> table = [] {
        constexpr double PI = 3.14159265358979323846;
        std::vector<double> t(static_cast<std::size_t>(SINC_HALF_WIDTH * PHASES + 2), 0.0);
        const double norm = besselI0(KAISER_BETA);
        for (std::size_t i = 0; i + 1 < t.size(); ++i) {
            const double x = static_cast<double>(i) / PHASES;
            const double r = x / SINC_HALF_WIDTH;
            if (r > 1.0) break;
            const double sinc = x == 0.0 ? 1.0 : std::sin(PI * x) / (PI * x);
            t[i] = sinc * besselI0(KAISER_BETA * std::sqrt(1.0 - r * r)) / norm;
        }
        return t;
    }();
    return table;
}

inline double sampleAt(const float* samples, int64_t frames, int64_t k, bool loop, int64_t from, int64_t to) {
    if (loop && k >= to && to > from) k = from + (k - to) % (to - from);
    if (k < 0 || k >= frames) return 0.0;
    const float v = samples[k];
    return std::isfinite(v) ? static_cast<double>(v) : 0.0;
}

}  // namespace

void prepareBandLimitedKernel() { (void)kernel(); }

double bandLimitedSample(const float* samples, int64_t frames, double position, double step,
                         bool loop, int64_t from, int64_t to) {
    const std::vector<double>& table = kernel();
    const double scale = step > 1.0 ? std::min(step, SINC_MAX_STEP) : 1.0;
    const double reach = SINC_HALF_WIDTH * scale;
    const int64_t first = static_cast<int64_t>(std::floor(position - reach)) + 1;
    const int64_t last = static_cast<int64_t>(std::floor(position + reach));
    const double perFrame = PHASES / scale;
    double sum = 0.0;
    for (int64_t k = first; k <= last; ++k) {
        const double at = std::fabs(static_cast<double>(k) - position) * perFrame;
        const std::size_t i = static_cast<std::size_t>(at);
        if (i + 1 >= table.size()) continue;
        const double f = at - static_cast<double>(i);
        const double h = table[i] + (table[i + 1] - table[i]) * f;
        sum += h * sampleAt(samples, frames, k, loop, from, to);
    }
    return sum / scale;
}

}  // namespace tolvane
