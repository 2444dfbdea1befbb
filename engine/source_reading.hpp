#pragma once
// Reading a run of frames of one source into its look-ahead ring: band-limited at any step
// through the windowed-sinc kernel (band_limited_kernel.hpp), centred on the reading position.
//
// A frame at `position` (in frames of the sound) reads the kernel's taps around it; taps before
// frame 0 or past the sound's last frame read silence, not-a-number and infinite samples read as
// 0, and with `loop` a tap at or past `to` comes back from `from` on (the loop's other side).
// Frame by frame, as a reader plays: a looping reader left at or past `to` first comes back into
// from..to; a reader before `to` writes its value times `gain` and moves on by the frame's step
// (coming back into the loop at once when it reaches `to`); a reader at or past `to` without
// loop writes silence and stays. The output frame `ringFrame + j` goes to index
// (ringFrame + j) & RING_MASK of both rings.
#include <cstdint>

#include "engine/source_view.hpp"

namespace tolvane {

// Builds the kernel's tables and asks the processor for its paths, once per process (thread-safe);
// the engine calls it at construction, before any audio block. Non-audio thread.
void prepareSourceReading();

// Reads `frames` frames at a constant `step` (sound frames per output frame, above 0); returns
// the position after them. The view must not be empty, 0 <= from < to <= view.frames and the
// position at or above 0. Any
// thread (the audio thread: it allocates nothing) once prepareSourceReading has run.
double readSource(const SourceView& view, double position, int64_t from, int64_t to, bool loop,
                  double step, double gain, float* ringLeft, float* ringRight, int64_t ringFrame,
                  int64_t frames);

// The same with a step that changes by `stepChange` from frame to frame (a glide or a bend):
// frame j moves on by step + j × stepChange, which must stay above 0. Any thread, as above.
double readSource(const SourceView& view, double position, int64_t from, int64_t to, bool loop,
                  double step, double stepChange, double gain, float* ringLeft, float* ringRight,
                  int64_t ringFrame, int64_t frames);

// readSource at a constant step on the portable path whatever the processor, for tests that
// hold it against the AVX2 path. Any thread, as above.
double readSourcePortable(const SourceView& view, double position, int64_t from, int64_t to,
                          bool loop, double step, double gain, float* ringLeft, float* ringRight,
                          int64_t ringFrame, int64_t frames);

}  // namespace tolvane
