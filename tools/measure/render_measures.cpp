#include "render_measures.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/fft.hpp"

namespace tolvane::tools {
namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double NEAR_BAND_DB = -20.0;

double decibels(double ratio) { return ratio > 0.0 ? 10.0 * std::log10(ratio) : -300.0; }

// Adds one channel's stretch, Hann-windowed and zero-padded to FFT_SIZE, to the energies.
void addEnergies(const float* samples, std::size_t count, double rate, double bandEdgeHz, double& whole,
                 double& above) {
    std::array<float, FFT_SIZE> re{}, im{}, outRe{}, outIm{};
    for (std::size_t i = 0; i < count; ++i) {
        const double window = 0.5 - 0.5 * std::cos(2.0 * PI * (static_cast<double>(i) + 0.5) / static_cast<double>(count));
        re[i] = static_cast<float>(samples[i] * window);
    }
    fftFast(re.data(), im.data(), outRe.data(), outIm.data(), FftDirection::Forward);
    for (int bin = 0; bin < FFT_SIZE; ++bin) {
        const double energy = static_cast<double>(outRe[bin]) * outRe[bin] + static_cast<double>(outIm[bin]) * outIm[bin];
        const int folded = bin <= FFT_SIZE / 2 ? bin : FFT_SIZE - bin;
        whole += energy;
        if (folded * rate / FFT_SIZE > bandEdgeHz) above += energy;
    }
}

}  // namespace

std::vector<float> stepRatios(const RenderResult& render) {
    const std::size_t frames = render.left.size();
    std::vector<float> ratios(frames, 0.0f);
    const auto half = static_cast<std::size_t>(std::lround(STEP_NEIGHBOURHOOD_SECONDS * render.sampleRate));
    for (const std::vector<float>* channel : {&render.left, &render.right}) {
        const std::vector<float>& x = *channel;
        // squared steps and their running sums
        std::vector<double> sums(frames + 1, 0.0);
        for (std::size_t n = 1; n < frames; ++n) {
            const double step = static_cast<double>(x[n]) - x[n - 1];
            sums[n + 1] = sums[n] + step * step;
        }
        for (std::size_t n = 1; n < frames; ++n) {
            const std::size_t low = std::max<std::size_t>(1, n > half ? n - half : 1);
            const std::size_t high = std::min(frames - 1, n + half);
            const double own = sums[n + 1] - sums[n];
            const double others = std::max(0.0, sums[high + 1] - sums[low] - own);
            const std::size_t count = high - low;  // the steps in the neighbourhood but this one
            const double neighbourhood = count > 0 ? std::sqrt(others / static_cast<double>(count)) : 0.0;
            const double ratio = std::sqrt(own) / std::max(neighbourhood, STEP_FLOOR);
            ratios[n] = std::max(ratios[n], static_cast<float>(ratio));
        }
    }
    return ratios;
}

double energyAboveBandDb(const RenderResult& render, std::size_t from, std::size_t count, double bandEdgeHz) {
    count = std::min<std::size_t>(count, FFT_SIZE);
    double whole = 0.0, above = 0.0;
    addEnergies(render.left.data() + from, count, render.sampleRate, bandEdgeHz, whole, above);
    addEnergies(render.right.data() + from, count, render.sampleRate, bandEdgeHz, whole, above);
    return whole > 0.0 ? decibels(above / whole) : -300.0;
}

RenderMeasures measureRender(const RenderResult& render, double bandEdgeHz) {
    fftPrepare();
    RenderMeasures m;
    const std::size_t frames = render.left.size();
    if (frames == 0) return m;
    double energy = 0.0, sumL = 0.0, sumR = 0.0;
    for (std::size_t n = 0; n < frames; ++n) {
        const double l = render.left[n], r = render.right[n];
        m.peak = std::max({m.peak, std::fabs(l), std::fabs(r)});
        energy += l * l + r * r;
        sumL += l;
        sumR += r;
    }
    m.rms = std::sqrt(energy / (2.0 * static_cast<double>(frames)));
    m.dc = std::max(std::fabs(sumL), std::fabs(sumR)) / static_cast<double>(frames);

    const std::vector<float> ratios = stepRatios(render);
    const auto worst = std::max_element(ratios.begin(), ratios.end());
    m.worstStep = *worst;
    m.worstStepSeconds = static_cast<double>(worst - ratios.begin()) / render.sampleRate;

    m.bandMeasured = bandEdgeHz < render.sampleRate / 2.0;
    if (!m.bandMeasured) return m;
    const auto window = static_cast<std::size_t>(std::lround(BAND_WINDOW_SECONDS * render.sampleRate));
    const double quiet = std::pow(10.0, QUIET_WINDOW_DBFS / 20.0);
    for (std::size_t from = 0; from + window <= frames; from += window) {
        double windowEnergy = 0.0;
        for (std::size_t n = from; n < from + window; ++n)
            windowEnergy += static_cast<double>(render.left[n]) * render.left[n] +
                            static_cast<double>(render.right[n]) * render.right[n];
        if (std::sqrt(windowEnergy / (2.0 * static_cast<double>(window))) < quiet) continue;
        ++m.windowsJudged;
        const double db = energyAboveBandDb(render, from, window, bandEdgeHz);
        if (db >= NEAR_BAND_DB) ++m.windowsNearBand;
        if (db > m.worstBandDb) {
            m.worstBandDb = db;
            m.worstBandSeconds = static_cast<double>(from) / render.sampleRate;
        }
    }
    return m;
}

}  // namespace tolvane::tools
