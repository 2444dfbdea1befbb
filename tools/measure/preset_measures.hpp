#pragma once
// A factory preset rendered offline as tolvane-render renders it (one held note, its built-in
// sounds) and measured.
#include <string>
#include <vector>

#include "render_measures.hpp"

namespace tolvane::tools {

struct PresetMeasures {
    std::string preset;
    double rate = 0.0;
    double seconds = 0.0;     // the render's length
    double bandEdgeHz = 0.0;  // the sources' band as played
    double judgedFromHz = 0.0;  // the energy above this counts: the band's edge times the guard
    RenderMeasures render;
    int loopPoints = 0;          // reader wraps in the render
    double worstLoopStep = 0.0;  // largest step ratio within LOOP_POINT_SECONDS of a wrap
};

constexpr double LOOP_POINT_SECONDS = 0.002;  // each side of a wrap: the band-limited reading spreads it

// The factory presets' names, in their order; false with a message. Any thread.
bool factoryPresetNames(std::vector<std::string>& names, std::string& problem);

// Renders the preset at the rate and 120 bpm, `bars` bars long (0: its whole length), and
// measures it, the energy above the band from `guard` (at least 1) times its edge on; false with
// a message. Non-audio threads.
bool measureFactoryPreset(const std::string& name, double rate, double bars, double guard, PresetMeasures& out,
                          std::string& problem);

}  // namespace tolvane::tools
