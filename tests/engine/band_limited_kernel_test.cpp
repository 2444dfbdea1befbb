// The kernel's tables: every widening's rows against the widened kernel summed in double, and
// which widening each step reads through.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/band_limited_kernel.hpp"
#include "tests/support/frequency_levels.hpp"

namespace tolvane {
namespace {

// The kernel as described (a sinc windowed by Kaiser, β 10, over 40 frames either side),
// widened: k(d / widening) / widening.
double widenedKernel(double distance, double widening) {
    const double x = std::fabs(distance / widening);
    if (x >= 40.0) return 0.0;
    const double r = x / 40.0;
    const double sinc = x == 0.0 ? 1.0 : std::sin(M_PI * x) / (M_PI * x);
    return sinc * testing::kaiserBessel(10.0 * std::sqrt(1.0 - r * r)) / testing::kaiserBessel(10.0) / widening;
}

// The step's widening as described: the step times up to 1.08 above a step of 1, at most 8.
double exactWidening(double step) {
    if (step <= 1.0) return 1.0;
    const double s = std::min(step, 8.0);
    return s * std::min(s, 1.08);
}

// Every row of every widening, at fractions of the way to the next row, weighs each tap as the
// widened kernel does: within 3e-7 per tap and 1.6e-6 over a row's taps all told (the most a
// sound at full scale could add up), with all the taps the kernel reaches in the row.
TEST(BandLimitedKernel, EveryWideningsRowsFollowTheKernel) {
    const SincTables& tables = sincTables();
    for (int b = 0; b < SINC_WIDENINGS; ++b) {
        const SincBank& bank = tables.banks[b];
        ASSERT_DOUBLE_EQ(bank.widening, std::exp2(b / 16.0));
        ASSERT_EQ(bank.taps % 8, 0);
        ASSERT_LE(bank.taps, SINC_MAX_TAPS);
        ASSERT_GE(bank.taps / 2, 40.0 * bank.widening) << "the taps reach as far as the kernel, bank " << b;
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(bank.rows) % 64, 0u);
        double worstTap = 0.0, worstRow = 0.0;
        for (int p = 0; p < bank.phases; ++p) {
            const float* row = bank.row(p);
            for (const float f : {0.0f, 0.3f, 0.75f, 1.0f}) {
                const double phase = (p + static_cast<double>(f)) / bank.phases;
                double row_error = 0.0;
                for (int n = 0; n < bank.taps; ++n) {
                    const float* lane = row + n / 8 * SINC_LANE_FLOATS + n % 8;
                    const double weight = lane[0] + f * (lane[8] + f * lane[16]);
                    const double error = std::fabs(weight - widenedKernel(n - bank.before() - phase, bank.widening));
                    worstTap = std::max(worstTap, error);
                    row_error += error;
                }
                worstRow = std::max(worstRow, row_error);
            }
        }
        EXPECT_LT(worstTap, 3e-7) << "widening " << bank.widening;
        EXPECT_LT(worstRow, 1.6e-6) << "widening " << bank.widening;
    }
}

// A step reads through the first tabled widening at or above its own (its stopband at or below
// the output's Nyquist, its band kept to within 2^(1/16) of the exact one's), the same however
// the widening is asked for; steps at or below 1 through the narrow kernel, steps past 8 through
// the widest.
TEST(BandLimitedKernel, EachStepReadsThroughTheNextWidening) {
    const SincTables& tables = sincTables();
    int previous = 0;
    for (double step = 0.25; step < 12.0; step *= 1.0007) {
        const int b = sincBankOf(step);
        ASSERT_GE(b, previous) << step;
        previous = b;
        const double widening = sincWidening(step);
        ASSERT_EQ(widening, tables.banks[b].widening);
        const double exact = exactWidening(step);
        ASSERT_GE(widening, exact * (1.0 - 1e-12)) << step;
        ASSERT_LT(widening, exact * std::exp2(1.0 / 16.0) * (1.0 + 1e-12)) << step;
        if (b > 0) {
            ASSERT_LT(tables.banks[b - 1].widening, exact) << step;
        }
        ASSERT_NEAR(sincExactWidening(step), exact, 1e-12 * exact);
    }
    EXPECT_EQ(sincBankOf(1.0), 0);
    EXPECT_EQ(sincBankOf(0.001), 0);
    EXPECT_GT(sincBankOf(1.0 + 1e-9), 0);
    EXPECT_EQ(sincBankOf(8.0), SINC_WIDENINGS - 1);
    EXPECT_EQ(sincBankOf(100.0), SINC_WIDENINGS - 1);
    // all of it shared by the process, a few MB
    EXPECT_LT(tables.floats * sizeof(float), 4u << 20);
}

}  // namespace
}  // namespace tolvane
