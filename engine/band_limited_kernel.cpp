// The windowed-sinc kernel and its tables.
#include "engine/band_limited_kernel.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace tolvane {
namespace {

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

std::unique_ptr<SincTables> buildTables() {
    auto t = std::make_unique<SincTables>();
    std::vector<float> values(SincTables::HALF_POINTS + 1);
    for (std::size_t j = 0; j < values.size(); ++j)
        values[j] = static_cast<float>(sincKernel(static_cast<double>(j) / SINC_PHASES));
    for (int j = 0; j < SincTables::HALF_POINTS; ++j) {
        t->half[2 * j] = values[static_cast<std::size_t>(j)];
        t->half[2 * j + 1] = values[static_cast<std::size_t>(j) + 1] - values[static_cast<std::size_t>(j)];
    }
    // Row p, tap n sits at the distance ((n - (W - 1)) P - p) / P.
    for (int p = 0; p <= SINC_PHASES; ++p) {
        for (int n = 0; n < SINC_TAPS; ++n) {
            const int j = std::abs((n - (SINC_HALF_WIDTH - 1)) * SINC_PHASES - p);
            t->rows[p * SINC_TAPS + n] = values[static_cast<std::size_t>(std::min(j, SincTables::HALF_POINTS))];
        }
    }
    return t;
}

}  // namespace

const SincTables& sincTables() {
    static const std::unique_ptr<SincTables> tables = buildTables();
    return *tables;
}

double sincKernel(double distance) {
    constexpr double PI = 3.14159265358979323846;
    const double x = std::fabs(distance);
    if (x == 0.0) return 1.0;
    if (x >= SINC_HALF_WIDTH) return 0.0;
    if (x == std::floor(x)) return 0.0;  // the sinc's zeros, exactly
    const double r = x / SINC_HALF_WIDTH;
    return std::sin(PI * x) / (PI * x) * besselI0(KAISER_BETA * std::sqrt(1.0 - r * r)) / besselI0(KAISER_BETA);
}

double sincWidening(double step) {
    if (!(step > 1.0)) return 1.0;
    const double s = std::min(step, SINC_MAX_STEP);
    // rounded up to a whole number of table points per sound frame of distance
    return SINC_PHASES / std::floor(SINC_PHASES / (s * std::min(s, 2.0 * SINC_STOPBAND)));
}

}  // namespace tolvane
