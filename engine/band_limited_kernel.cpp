// The windowed-sinc kernel, its widenings and their tables.
#include "engine/band_limited_kernel.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace tolvane {
namespace {

constexpr double KAISER_BETA = 10.0;  // about 100 dB of stopband
constexpr double WIDEST = SINC_MAX_STEP * 2.0 * SINC_STOPBAND;

// x^SINC_WIDENINGS_PER_OCTAVE and 2^b, at compile time: widening b is w with w^16 = 2^b.
constexpr double toTheOctave(double x) {
    double power = 1.0;
    for (int k = 0; k < SINC_WIDENINGS_PER_OCTAVE; ++k) power *= x;
    return power;
}
constexpr double twoTo(int b) {
    double power = 1.0;
    for (int k = 0; k < b; ++k) power *= 2.0;
    return power;
}
// The last widening is the first at or above the widest, and below 8.7242: 704 taps reach it.
static_assert(twoTo(SINC_WIDENINGS - 1) >= toTheOctave(WIDEST) && twoTo(SINC_WIDENINGS - 2) < toTheOctave(WIDEST),
              "the last widening is the first at or above the widest");
static_assert(twoTo(SINC_WIDENINGS - 1) < toTheOctave(8.7242) && SINC_MAX_TAPS == 8 * 88,
              "the widest kernel's taps, 8 ceil(10 widening), fit");

// 1 / (2k)^2, k = 0 .. 63: the factors of the Bessel function's series.
struct BesselFactors {
    double of[64] = {};
    constexpr BesselFactors() {
        for (int k = 1; k < 64; ++k) of[k] = 1.0 / (4.0 * k * k);
    }
};
constexpr BesselFactors BESSEL_FACTORS{};

// Zeroth-order modified Bessel function of the first kind, by its series.
double besselI0(double x) {
    const double square = x * x;
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 64; ++k) {
        term *= square * BESSEL_FACTORS.of[k];
        sum += term;
        if (term < sum * 1e-17) break;
    }
    return sum;
}

// The largest step whose exact widening is at most `widening`.
double topStepOf(double widening) {
    const double knee = 2.0 * SINC_STOPBAND;  // the step from which the widening is the step × knee
    return widening <= knee * knee ? std::sqrt(widening) : widening / knee;
}

// A bank's rows: at each row's phase the weights, and the quadratic through the weights half a
// row and a whole row further (the next row's), per lane of eight taps.
void fillBank(SincBank& bank, float* rows) {
    const int lanes = bank.taps / 8, phases = bank.phases, points = 2 * phases + 1;
    // The kernel every half row: point g of tap n lies g / (2 phases) frames nearer the taps after
    // it, so that it mirrors point 2 phases - g of tap taps - 1 - n (the kernel is even).
    std::vector<double> at(static_cast<std::size_t>(bank.taps * points));
    const auto value = [&](int n, int g) -> double& { return at[static_cast<std::size_t>(n * points + g)]; };
    for (int n = 0; n < bank.taps / 2; ++n) {
        for (int g = 0; g < points; ++g) {
            const double distance = n - bank.before() - g / (2.0 * phases);
            value(n, g) = value(bank.taps - 1 - n, points - 1 - g) =
                sincKernel(distance / bank.widening) / bank.widening;
        }
    }
    for (int n = 0; n < bank.taps; ++n) {
        for (int p = 0; p < phases; ++p) {
            const double y0 = value(n, 2 * p), y1 = value(n, 2 * p + 1), y2 = value(n, 2 * p + 2);
            const double second = 2.0 * (y0 - 2.0 * y1 + y2);
            float* lane = rows + (static_cast<std::ptrdiff_t>(p) * lanes + n / 8) * SINC_LANE_FLOATS + n % 8;
            lane[0] = static_cast<float>(y0);
            lane[8] = static_cast<float>(y2 - y0 - second);
            lane[16] = static_cast<float>(second);
        }
    }
}

std::unique_ptr<SincTables> buildTables() {
    auto t = std::make_unique<SincTables>();
    // Each bank from a 64-byte boundary: its lanes (96 bytes) then never straddle a line in a load.
    constexpr std::size_t LINE = 64 / sizeof(float);
    std::size_t offsets[SINC_WIDENINGS];
    std::size_t total = 0;
    for (int b = 0; b < SINC_WIDENINGS; ++b) {
        SincBank& bank = t->banks[b];
        bank.widening = std::exp2(static_cast<double>(b) / SINC_WIDENINGS_PER_OCTAVE);
        bank.topStep = b + 1 < SINC_WIDENINGS ? topStepOf(bank.widening) : std::numeric_limits<double>::infinity();
        bank.phases = static_cast<int>(std::ceil(SINC_PHASES / bank.widening));
        bank.taps = 8 * static_cast<int>(std::ceil(SINC_HALF_WIDTH * bank.widening / 4.0));
        offsets[b] = total;
        const std::size_t floats = static_cast<std::size_t>(bank.phases) * (bank.taps / 8) * SINC_LANE_FLOATS;
        total += (floats + LINE - 1) / LINE * LINE;
    }
    t->floats = total;
    t->storage = std::make_unique<float[]>(total + LINE);
    float* base = t->storage.get();
    while (reinterpret_cast<std::uintptr_t>(base) % 64 != 0) ++base;
    for (int b = 0; b < SINC_WIDENINGS; ++b) {
        t->banks[b].rows = base + offsets[b];
        fillBank(t->banks[b], base + offsets[b]);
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
    static const double windowPeak = besselI0(KAISER_BETA);
    const double r = x / SINC_HALF_WIDTH;
    return std::sin(PI * x) / (PI * x) * besselI0(KAISER_BETA * std::sqrt(1.0 - r * r)) / windowPeak;
}

double sincExactWidening(double step) {
    if (!(step > 1.0)) return 1.0;
    const double s = std::min(step, SINC_MAX_STEP);
    return s * std::min(s, 2.0 * SINC_STOPBAND);
}

int sincBankOf(double step) {
    const SincBank* banks = sincTables().banks;
    int low = 0, high = SINC_WIDENINGS - 1;  // the first whose top step is at or above the step
    while (low < high) {
        const int middle = (low + high) / 2;
        if (step <= banks[middle].topStep) high = middle;
        else low = middle + 1;
    }
    return low;
}

double sincWidening(double step) { return sincTables().banks[sincBankOf(step)].widening; }

}  // namespace tolvane
