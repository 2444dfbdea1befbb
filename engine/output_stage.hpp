#pragma once
// The output stage all voices share: width, output level, the peak limiter and the meters.
#include <cstdint>

namespace tolvane {

class OutputStage {
public:
    // Writes n frames of the voices' sum as floats: mid/side width, output gain, then the
    // limiter (never above 0.98) and the meters. Values out of range become silence. Audio thread.
    void process(const double* sumLeft, const double* sumRight, float* left, float* right, uint32_t n,
                 double width, double outputGain);
    // Both meters times `factor` (the report's decay). Audio thread.
    void decayMeters(double factor);

    double limiterGain() const { return limiterGain_; }
    double meterLeft() const { return meterLeft_; }
    double meterRight() const { return meterRight_; }

private:
    double limiterGain_ = 1.0;
    double meterLeft_ = 0.0;
    double meterRight_ = 0.0;
};

}  // namespace tolvane
