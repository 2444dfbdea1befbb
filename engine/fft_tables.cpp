// The transform tables shared by every engine in the process.
#include <cmath>

#include "engine/fft.hpp"

namespace tolvane {
namespace {

// Builds the tables the transforms read: the bit-reversed order, half a turn of cosines and sines,
// and a window. They are made once, on the first call of fftTables, and stay constant after that.
constexpr int FFT_BITS = 11;
static_assert((1 << FFT_BITS) == FFT_SIZE, "the tables assume 2048 points");

FftTables buildTables() {
    FftTables t{};
    for (int i = 0; i < FFT_SIZE; ++i) {
        int reversed = 0;
        for (int bit = 0; bit < FFT_BITS; ++bit) {
            // Bit 0 lands in bit 10, so 1 maps to 1024 and 3 to 1536.
            if (i & (1 << bit)) reversed |= 1 << (FFT_BITS - 1 - bit);
        }
        t.bitReverse[i] = static_cast<uint16_t>(reversed);
    }
    const double twoPi = 2.0 * 3.14159265358979323846;
    for (int i = 0; i < FFT_SIZE / 2; ++i) {
        const double angle = twoPi * i / FFT_SIZE;
        t.cosine[i] = static_cast<float>(std::cos(angle));
        t.sine[i] = static_cast<float>(std::sin(angle));
    }
    for (int i = 0; i < FFT_SIZE; ++i) {
        // Dividing by FFT_SIZE, not FFT_SIZE - 1, makes entries half a frame apart sum to 1.
        t.window[i] = static_cast<float>(0.5 - 0.5 * std::cos(twoPi * i / FFT_SIZE));
    }
    return t;
}

}  // namespace

const FftTables& fftTables() {
    static const FftTables tables = buildTables();
    return tables;
}

}  // namespace tolvane
