// The shared output stage: width, output gain, limiter and meters.
#include "engine/output_stage.hpp"

#include <algorithm>
#include <cmath>

namespace tolvane {

namespace {

constexpr double LIMITER_CEILING = 0.98;
constexpr double LIMITER_RECOVERY = 0.0002;
constexpr double METER_FALL = 0.9995;

}  // namespace

void OutputStage::process(const double* sumLeft, const double* sumRight, float* left, float* right,
                          uint32_t n, double width, double outputGain) {
    double limiterGain = limiterGain_, meterLeft = meterLeft_, meterRight = meterRight_;
    for (uint32_t j = 0; j < n; ++j) {
        const double mid = (sumLeft[j] + sumRight[j]) / 2.0;
        const double side = (sumLeft[j] - sumRight[j]) / 2.0 * width;
        double L = (mid + side) * outputGain;
        double R = (mid - side) * outputGain;
        const double peak = std::max(std::fabs(L), std::fabs(R));
        if (std::isfinite(peak)) {
            // recover first, then hold the ceiling, so no frame ever passes it
            limiterGain += (1.0 - limiterGain) * LIMITER_RECOVERY;
            if (limiterGain * peak > LIMITER_CEILING) limiterGain = LIMITER_CEILING / peak;
            L *= limiterGain;
            R *= limiterGain;
        } else {
            // A value out of range (a broken sample or setting) must not reach the host.
            L = 0.0;
            R = 0.0;
        }
        left[j] = static_cast<float>(L);
        right[j] = static_cast<float>(R);
        meterLeft = std::max(meterLeft * METER_FALL, std::fabs(L));
        meterRight = std::max(meterRight * METER_FALL, std::fabs(R));
    }
    limiterGain_ = limiterGain, meterLeft_ = meterLeft, meterRight_ = meterRight;
}

void OutputStage::decayMeters(double factor) {
    meterLeft_ *= factor;
    meterRight_ *= factor;
}

}  // namespace tolvane
