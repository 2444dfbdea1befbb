#pragma once
// Spectra for tests that measure sound: the level of every bin of a Kaiser-windowed segment
// (β 20: sidelobes far below -150 dB), in dB against full scale, so that a sine of amplitude a
// reads 20 log10 a at its bin.
#include <cmath>
#include <complex>
#include <cstddef>
#include <utility>
#include <vector>

namespace tolvane::testing {

constexpr std::size_t SPECTRUM_SIZE = 2048;

inline void fourierInPlace(std::vector<std::complex<double>>& x) {
    const std::size_t n = x.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(x[i], x[j]);
    }
    const double twoPi = 6.283185307179586;
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> w = std::polar(1.0, -twoPi / static_cast<double>(len));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> wk = 1.0;
            for (std::size_t j = 0; j < len / 2; ++j, wk *= w) {
                const std::complex<double> u = x[i + j], v = x[i + j + len / 2] * wk;
                x[i + j] = u + v;
                x[i + j + len / 2] = u - v;
            }
        }
    }
}

inline double kaiserBessel(double x) {
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 80; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

inline const std::vector<double>& spectrumWindow() {
    static const std::vector<double> window = [] {
        std::vector<double> w(SPECTRUM_SIZE);
        for (std::size_t i = 0; i < SPECTRUM_SIZE; ++i) {
            const double r = 2.0 * static_cast<double>(i) / (SPECTRUM_SIZE - 1) - 1.0;
            w[i] = kaiserBessel(20.0 * std::sqrt(1.0 - r * r)) / kaiserBessel(20.0);
        }
        return w;
    }();
    return window;
}

// dBFS of bins 0..SPECTRUM_SIZE / 2 of the SPECTRUM_SIZE frames of `x` from `at` (bin k is
// k × rate / SPECTRUM_SIZE Hz).
inline std::vector<double> segmentLevels(const std::vector<float>& x, std::size_t at) {
    const std::vector<double>& window = spectrumWindow();
    double sum = 0.0;
    for (double w : window) sum += w;
    std::vector<std::complex<double>> bins(SPECTRUM_SIZE);
    for (std::size_t i = 0; i < SPECTRUM_SIZE; ++i) bins[i] = x[at + i] * window[i];
    fourierInPlace(bins);
    std::vector<double> db(SPECTRUM_SIZE / 2 + 1);
    for (std::size_t k = 0; k < db.size(); ++k) db[k] = 20.0 * std::log10(2.0 * std::abs(bins[k]) / sum + 1e-30);
    return db;
}

// The level of all that lies in bins low..high of a segment's levels, as the dBFS of one sine
// of the same power: a tone spread over several bins (a sweep) reads its own amplitude.
inline double bandLevel(const std::vector<double>& db, std::size_t low, std::size_t high) {
    static const double binsPerTone = [] {
        double sum = 0.0, squares = 0.0;
        for (double w : spectrumWindow()) sum += w, squares += w * w;
        return SPECTRUM_SIZE * squares / (sum * sum);
    }();
    double power = 0.0;
    for (std::size_t k = low; k <= high && k < db.size(); ++k) power += std::pow(10.0, db[k] / 10.0);
    return 10.0 * std::log10(power / binsPerTone + 1e-300);
}

}  // namespace tolvane::testing
