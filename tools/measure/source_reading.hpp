#pragma once
// What the sources of a render give: the highest frequency they can hold as played, and the
// output frames at which their readers wrap from the end of their region to its start.
#include <cstdint>
#include <vector>

#include "engine/engine_settings.hpp"
#include "plugin/offline_render.hpp"

namespace tolvane::tools {

// The largest of half each sound's rate times its source's pitch ratio (the held note is the
// root key): above it the sources hold nothing. 0 without sounds. Any thread.
double sourcesBandEdge(const EngineSettings& settings, const RenderSounds& sounds);

// The first output frame after each wrap of a looping source's reader in `frames` frames of a
// render from frame 0, in time order. A reader starts at its region's start when its source is
// first needed (the segment sounding at the frame or FFT_SIZE frames before, or the one after
// either), moves by its step each frame and goes back by the region's length at its end; it
// starts again when it was not needed for a while. Any thread.
std::vector<int64_t> readerWrapFrames(const EngineSettings& settings, const RenderSounds& sounds, double rate,
                                      double bpm, int64_t frames);

}  // namespace tolvane::tools
