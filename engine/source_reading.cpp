// Reading a run of frames of one source: the run loop, the choice of the kernel's widening and
// the kernel's taps at the edges of the sound and of the loop (the sums are in sinc_sums.hpp).
#include "engine/source_reading.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "engine/band_limited_kernel.hpp"
#include "engine/engine_constants.hpp"
#include "engine/sinc_sums.hpp"

namespace tolvane {
namespace {

// The widening a run reads through, frame by frame: a constant step's, chosen once, or a
// changing step's, followed from frame to frame (a step or two through the table at most).
struct ConstantStep {
    double step;
    int bank;
    explicit ConstantStep(double s) : step(s), bank(sincBankOf(s)) {}
    TOLVANE_ALWAYS_INLINE double stepAt(int64_t) const { return step; }
    TOLVANE_ALWAYS_INLINE int bankAt(const SincBank*, int64_t) const { return bank; }
};

struct RampedStep {
    double step, change;
    int bank;
    RampedStep(double s, double c) : step(s), change(c), bank(sincBankOf(s)) {}
    TOLVANE_ALWAYS_INLINE double stepAt(int64_t j) const { return step + static_cast<double>(j) * change; }
    // The same bank as sincBankOf(stepAt(j)): the first whose top step is at or above it.
    TOLVANE_ALWAYS_INLINE int bankAt(const SincBank* banks, int64_t j) {
        const double s = stepAt(j);
        while (s > banks[bank].topStep) ++bank;
        while (bank > 0 && s <= banks[bank - 1].topStep) --bank;
        return bank;
    }
};

// The samples, copied out of the view so that the loop keeps them in registers.
struct Samples {
    const float* left;
    const float* right;
    int64_t frames;
};

// Taps first..first + count - 1 of both channels: straight from the sound where they all lie in
// it (and before `to` when looping), otherwise copied into the scratch by the edge rules.
template <bool Mono, bool Loop>
TOLVANE_ALWAYS_INLINE void tapsAt(Samples view, int64_t first, int count, int64_t from,
                                  int64_t to, float* scratchL, float* scratchR, const float*& left,
                                  const float*& right) {
    const int64_t limit = Loop ? to : view.frames;
    if (first >= 0 && first + count <= limit) {
        left = view.left + first;
        right = Mono ? left : view.right + first;
        return;
    }
    for (int n = 0; n < count; ++n) {
        int64_t k = first + n;
        if (Loop && k >= to) k = from + (k - to) % (to - from);
        const bool inside = k >= 0 && k < view.frames;
        scratchL[n] = inside ? view.left[k] : 0.0f;
        if (!Mono) scratchR[n] = inside ? view.right[k] : 0.0f;
    }
    left = scratchL;
    right = Mono ? scratchL : scratchR;
}

// Both channels' values at `position` (below `to`) through `bank` (bank 0 when `narrow`),
// before the gain.
template <class Sums, bool Mono, bool Loop>
TOLVANE_ALWAYS_INLINE sinc::Pair valueAt(Samples view, const SincBank& bank, bool narrow, double position,
                                         int64_t from, int64_t to, float* scratchL, float* scratchR) {
    const double whole = std::floor(position);
    const int64_t i = static_cast<int64_t>(whole);
    // On a whole frame the narrow kernel is 1 there and 0 at every other tap: the sample itself.
    if (narrow && position == whole) {
        const float left = sinc::playable(view.left[i]);
        return {left, Mono ? left : sinc::playable(view.right[i])};
    }
    const double phase = (position - whole) * bank.phases;
    const int p = std::min(static_cast<int>(phase), bank.phases - 1);  // the fraction times phases may round up
    const float fraction = static_cast<float>(phase - p);
    const float* row = bank.row(p);
    const int lanes = bank.taps / 8;
    const float *l = nullptr, *r = nullptr;
    tapsAt<Mono, Loop>(view, i - bank.before(), bank.taps, from, to, scratchL, scratchR, l, r);
    const sinc::Pair value = Sums::template weighted<Mono, true>(row, lanes, fraction, l, r);
    // A not-finite tap makes a sum not finite: only then are the taps read through again.
    if (std::isfinite(value.left + value.right)) return value;
    return Sums::weightedCleaning(Mono, row, lanes, fraction, l, r);
}

template <class Sums, bool Mono, bool Loop, class Steps>
TOLVANE_ALWAYS_INLINE double readFrames(const SourceView& source, double position, int64_t from,
                                        int64_t to, Steps steps, double gain,
                                        float* TOLVANE_RESTRICT ringL, float* TOLVANE_RESTRICT ringR,
                                        int64_t ringFrame, int64_t frames) {
    const SincBank* banks = sincTables().banks;
    const Samples view{source.left, source.right, source.frames};
    float scratchL[SINC_MAX_TAPS], scratchR[SINC_MAX_TAPS];
    const double start = static_cast<double>(from);
    const double end = static_cast<double>(to);
    for (int64_t j = 0; j < frames; ++j) {
        const std::size_t at = static_cast<std::size_t>((ringFrame + j) & RING_MASK);
        // A looping source left past its end (a shorter sound or an earlier end set while it
        // plays) comes back into its window instead of falling silent.
        if (Loop && position >= end) position = start + std::fmod(position - end, end - start);
        if (!(position < end)) {
            ringL[at] = 0.0f;
            ringR[at] = 0.0f;
            continue;
        }
        const int bank = steps.bankAt(banks, j);
        const sinc::Pair value =
            valueAt<Sums, Mono, Loop>(view, banks[bank], bank == 0, position, from, to, scratchL, scratchR);
        position += steps.stepAt(j);
        if (Loop && position >= end) position = start + std::fmod(position - end, end - start);
        ringL[at] = static_cast<float>(static_cast<double>(value.left) * gain);
        ringR[at] = static_cast<float>(static_cast<double>(value.right) * gain);
    }
    return position;
}

// Every function from here to the sums is inlined into readPortable or readAvx2, so that the
// AVX2 path is built for AVX2 throughout (a lambda between them would be built without).
template <class Sums, class Steps>
TOLVANE_ALWAYS_INLINE double readAny(const SourceView& view, double position, int64_t from,
                                     int64_t to, bool loop, const Steps& steps, double gain,
                                     float* ringL, float* ringR, int64_t ringFrame, int64_t frames) {
    const bool mono = view.right == view.left;
    if (loop) {
        if (mono) return readFrames<Sums, true, true>(view, position, from, to, steps, gain, ringL, ringR, ringFrame,
                                                      frames);
        return readFrames<Sums, false, true>(view, position, from, to, steps, gain, ringL, ringR, ringFrame, frames);
    }
    if (mono) return readFrames<Sums, true, false>(view, position, from, to, steps, gain, ringL, ringR, ringFrame,
                                                   frames);
    return readFrames<Sums, false, false>(view, position, from, to, steps, gain, ringL, ringR, ringFrame, frames);
}

template <class Steps>
double readPortable(const SourceView& view, double position, int64_t from, int64_t to, bool loop,
                    const Steps& steps, double gain, float* ringL, float* ringR, int64_t ringFrame,
                    int64_t frames) {
    return readAny<sinc::PortableSums>(view, position, from, to, loop, steps, gain, ringL, ringR, ringFrame,
                                       frames);
}

#if TOLVANE_READ_AVX2
template <class Steps>
TOLVANE_READ_AVX2_TARGET double readAvx2(const SourceView& view, double position, int64_t from,
                                         int64_t to, bool loop, const Steps& steps, double gain,
                                         float* ringL, float* ringR, int64_t ringFrame,
                                         int64_t frames) {
    return readAny<sinc::AvxSums>(view, position, from, to, loop, steps, gain, ringL, ringR, ringFrame, frames);
}
#endif

template <class Steps>
double readChosen(const SourceView& view, double position, int64_t from, int64_t to, bool loop,
                  const Steps& steps, double gain, float* ringL, float* ringR, int64_t ringFrame,
                  int64_t frames) {
#if TOLVANE_READ_AVX2
    if (cpuHasAvx2Fma())
        return readAvx2(view, position, from, to, loop, steps, gain, ringL, ringR, ringFrame, frames);
#endif
    return readPortable(view, position, from, to, loop, steps, gain, ringL, ringR, ringFrame, frames);
}

}  // namespace

void prepareSourceReading() {
    (void)sincTables();
    (void)cpuHasAvx2Fma();
}

double readSource(const SourceView& view, double position, int64_t from, int64_t to, bool loop,
                  double step, double gain, float* ringLeft, float* ringRight, int64_t ringFrame,
                  int64_t frames) {
    return readChosen(view, position, from, to, loop, ConstantStep(step), gain, ringLeft, ringRight, ringFrame,
                      frames);
}

double readSource(const SourceView& view, double position, int64_t from, int64_t to, bool loop,
                  double step, double stepChange, double gain, float* ringLeft, float* ringRight,
                  int64_t ringFrame, int64_t frames) {
    if (stepChange == 0.0)
        return readSource(view, position, from, to, loop, step, gain, ringLeft, ringRight, ringFrame, frames);
    return readChosen(view, position, from, to, loop, RampedStep(step, stepChange), gain, ringLeft, ringRight,
                      ringFrame, frames);
}

double readSourcePortable(const SourceView& view, double position, int64_t from, int64_t to,
                          bool loop, double step, double gain, float* ringLeft, float* ringRight,
                          int64_t ringFrame, int64_t frames) {
    return readPortable(view, position, from, to, loop, ConstantStep(step), gain, ringLeft, ringRight, ringFrame,
                        frames);
}

}  // namespace tolvane
