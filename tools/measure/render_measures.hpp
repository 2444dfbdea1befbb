#pragma once
// Measures of a stereo render: level, DC, the largest sample step against its neighbourhood and
// the 10 ms windows' energy above a band edge (the highest frequency the sources can give).
#include <cstdint>
#include <vector>

#include "plugin/offline_render.hpp"

namespace tolvane::tools {

constexpr double BAND_WINDOW_SECONDS = 0.010;         // the windows judged, one after another
constexpr double QUIET_WINDOW_DBFS = -80.0;           // a window below this RMS is not judged
constexpr double STEP_NEIGHBOURHOOD_SECONDS = 0.005;  // each side of a step
constexpr double STEP_FLOOR = 1e-4;                   // the neighbourhood's step counts as at least this

struct RenderMeasures {
    double peak = 0.0;  // largest magnitude, both channels
    double rms = 0.0;   // both channels together
    double dc = 0.0;    // the larger magnitude of the two channels' means
    double worstStep = 0.0;        // largest step over its neighbourhood's RMS step
    double worstStepSeconds = 0.0;
    bool bandMeasured = false;     // false when the band edge reaches half the output rate
    double worstBandDb = -300.0;   // energy above the edge against the window's whole
    double worstBandSeconds = 0.0;
    int windowsJudged = 0;         // windows not below QUIET_WINDOW_DBFS
    int windowsNearBand = 0;       // of those, windows whose energy above the edge is within 20 dB
};

// Per frame, both channels: the step from the frame before, |x[n] - x[n-1]|, over the RMS of
// every other step within STEP_NEIGHBOURHOOD_SECONDS each side (at least STEP_FLOOR). Frame 0
// reads 0. Any thread.
std::vector<float> stepRatios(const RenderResult& render);

// Every measure of the render; the band edge in Hz. Any thread.
RenderMeasures measureRender(const RenderResult& render, double bandEdgeHz);

// The energy above `bandEdgeHz` against the whole, in dB, of the frames [from, from + count)
// of both channels, Hann-windowed (count at most 2048); -300 for a silent stretch. Any thread.
double energyAboveBandDb(const RenderResult& render, std::size_t from, std::size_t count, double bandEdgeHz);

}  // namespace tolvane::tools
