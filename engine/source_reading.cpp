// Reading a run of frames of one source: the run loop, the kernel's taps at the edges of the
// sound and of the loop, and the kernel's sums, on AVX2/FMA (chosen at run time) or portably.
// The weights of a frame are made once and serve both channels.
#include "engine/source_reading.hpp"

#include <cmath>
#include <cstddef>

#include "engine/band_limited_kernel.hpp"
#include "engine/engine_constants.hpp"
#include "engine/simd_paths.hpp"

// Clang refuses 32-byte vectors in functions built without AVX even when inlined into AVX2
// ones: clang builds (the fuzzers) take the portable path alone.
#if TOLVANE_HAS_AVX2_PATH && !defined(__clang__)
#define TOLVANE_READ_AVX2 1
#include <immintrin.h>
#define TOLVANE_READ_AVX2_TARGET __attribute__((target("avx2,fma")))
// The lane helpers pass vectors by value only inside the AVX2 path, where they are inlined.
#pragma GCC diagnostic ignored "-Wpsabi"
#else
#define TOLVANE_READ_AVX2 0
#endif

namespace tolvane {
namespace {

// The table point at which the kernel's right half has ended (it holds zeros from there on).
constexpr int HALF_END = SINC_HALF_WIDTH * SINC_PHASES;

#if defined(__GNUC__)
#define TOLVANE_NOINLINE __attribute__((noinline))
#else
#define TOLVANE_NOINLINE
#endif

TOLVANE_ALWAYS_INLINE float playable(float sample) { return std::isfinite(sample) ? sample : 0.0f; }

// How the kernel reads at one step: as tabled (narrow), or widened by the step (wide).
struct Reach {
    bool wide = false;
    double radius = SINC_HALF_WIDTH;  // sound frames the taps reach either side
    int stride = SINC_PHASES;  // table points per sound frame of distance
    double norm = 1.0;  // the widened kernel's gain, 1 / widening
};

TOLVANE_ALWAYS_INLINE Reach reachOf(double step) {
    Reach reach;
    const double widening = sincWidening(step);
    if (widening > 1.0) {
        reach.wide = true;
        reach.radius = SINC_HALF_WIDTH * widening;
        reach.stride = static_cast<int>(std::lround(SINC_PHASES / widening));
        reach.norm = 1.0 / widening;
    }
    return reach;
}

struct ConstantStep {
    double step;
    Reach reach;
    explicit ConstantStep(double s) : step(s), reach(reachOf(s)) {}
    TOLVANE_ALWAYS_INLINE double stepAt(int64_t) const { return step; }
    TOLVANE_ALWAYS_INLINE Reach reachAt(int64_t) const { return reach; }
};

struct RampedStep {
    double step, change;
    TOLVANE_ALWAYS_INLINE double stepAt(int64_t j) const { return step + static_cast<double>(j) * change; }
    TOLVANE_ALWAYS_INLINE Reach reachAt(int64_t j) const { return reachOf(stepAt(j)); }
};

// A frame's two channels.
struct Pair {
    float left, right;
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

// The kernel's sums on eight lanes in plain code; the lanes are added as the AVX2 path adds them.
struct PortableTaps {
    template <bool Clean>
    static TOLVANE_ALWAYS_INLINE float sample(float v) {
        return Clean ? v : playable(v);
    }
    static TOLVANE_ALWAYS_INLINE float sum(const float* a) {
        return ((a[0] + a[4]) + (a[2] + a[6])) + ((a[1] + a[5]) + (a[3] + a[7]));
    }

    // Weights between table rows `row` and the next by `fraction`; `Clean` false reads
    // not-finite samples as 0.
    template <bool Mono, bool Clean>
    static TOLVANE_ALWAYS_INLINE Pair narrow(const float* row, float fraction, const float* l, const float* r) {
        float accL[8] = {}, accR[8] = {};
        for (int n = 0; n < SINC_TAPS; n += 8) {
            for (int k = 0; k < 8; ++k) {
                const float w0 = row[n + k];
                const float w = w0 + fraction * (row[SINC_TAPS + n + k] - w0);
                accL[k] += w * sample<Clean>(l[n + k]);
                if (!Mono) accR[k] += w * sample<Clean>(r[n + k]);
            }
        }
        const float left = sum(accL);
        return {left, Mono ? left : sum(accR)};
    }

    // Weights from the kernel's half table (value and step pairs) for the taps at whole frames
    // m0 + n from the position's frame, the position `whole` + (points + fraction) / stride
    // sound frames past it: a tap at m <= 0 lies |m| stride + points + fraction table points
    // before it, one at m >= 1 that far less after it.
    template <bool Mono, bool Clean>
    static TOLVANE_ALWAYS_INLINE Pair wide(const float* half, int m0, int stride, int points, float fraction,
                                           int count, const float* l, const float* r) {
        float accL[8] = {}, accR[8] = {};
        for (int n = 0; n < count; n += 8) {
            for (int k = 0; k < 8; ++k) {
                const int m = m0 + n + k;
                const bool before = m <= 0;
                const int j = std::min((before ? -m : m) * stride + (before ? points : -points - 1), HALF_END);
                const float w = half[2 * j] + (before ? fraction : 1.0f - fraction) * half[2 * j + 1];
                accL[k] += w * sample<Clean>(l[n + k]);
                if (!Mono) accR[k] += w * sample<Clean>(r[n + k]);
            }
        }
        const float left = sum(accL);
        return {left, Mono ? left : sum(accR)};
    }

    // The same, not-finite samples read as 0: kept out of line, the hot loop stays small.
    static TOLVANE_NOINLINE Pair narrowCleaning(bool mono, const float* row, float fraction, const float* l,
                                                const float* r) {
        return mono ? narrow<true, false>(row, fraction, l, r) : narrow<false, false>(row, fraction, l, r);
    }
    static TOLVANE_NOINLINE Pair wideCleaning(bool mono, const float* half, int m0, int stride, int points,
                                              float fraction, int count, const float* l, const float* r) {
        return mono ? wide<true, false>(half, m0, stride, points, fraction, count, l, r)
                    : wide<false, false>(half, m0, stride, points, fraction, count, l, r);
    }
};

#if TOLVANE_READ_AVX2
// The same sums eight taps at a time, weights and products fused.
struct AvxTaps {
    template <bool Clean>
    static TOLVANE_READ_AVX2_TARGET inline __m256 load(const float* p) {
        const __m256 v = _mm256_loadu_ps(p);
        if (Clean) return v;
        // v - v is 0 for finite lanes, not a number otherwise
        return _mm256_and_ps(v, _mm256_cmp_ps(_mm256_sub_ps(v, v), _mm256_setzero_ps(), _CMP_EQ_OQ));
    }
    static TOLVANE_READ_AVX2_TARGET inline float sum(__m256 a) {
        __m128 x = _mm_add_ps(_mm256_castps256_ps128(a), _mm256_extractf128_ps(a, 1));
        x = _mm_add_ps(x, _mm_movehl_ps(x, x));
        x = _mm_add_ss(x, _mm_movehdup_ps(x));
        return _mm_cvtss_f32(x);
    }

    template <bool Mono, bool Clean>
    static TOLVANE_READ_AVX2_TARGET inline Pair narrow(const float* row, float fraction, const float* l,
                                                       const float* r) {
        const __m256 f = _mm256_set1_ps(fraction);
        __m256 accL = _mm256_setzero_ps(), accR = _mm256_setzero_ps();
        for (int n = 0; n < SINC_TAPS; n += 8) {
            const __m256 w0 = _mm256_loadu_ps(row + n);
            const __m256 w = _mm256_fmadd_ps(f, _mm256_sub_ps(_mm256_loadu_ps(row + SINC_TAPS + n), w0), w0);
            accL = _mm256_fmadd_ps(w, load<Clean>(l + n), accL);
            if (!Mono) accR = _mm256_fmadd_ps(w, load<Clean>(r + n), accR);
        }
        const float left = sum(accL);
        return {left, Mono ? left : sum(accR)};
    }

    template <bool Mono, bool Clean>
    static TOLVANE_READ_AVX2_TARGET inline Pair wide(const float* half, int m0, int stride, int points,
                                                     float fraction, int count, const float* l, const float* r) {
        const __m256i one = _mm256_set1_epi32(1), eight = _mm256_set1_epi32(8);
        const __m256i step = _mm256_set1_epi32(stride), end = _mm256_set1_epi32(HALF_END);
        const __m256i pointsBefore = _mm256_set1_epi32(points), pointsAfter = _mm256_set1_epi32(-points - 1);
        const __m256 fractionBefore = _mm256_set1_ps(fraction), fractionAfter = _mm256_set1_ps(1.0f - fraction);
        const __m256d none = _mm256_setzero_pd();
        const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
        const double* pairs = reinterpret_cast<const double*>(half);
        __m256i m = _mm256_add_epi32(_mm256_set1_epi32(m0), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
        __m256 accL = _mm256_setzero_ps(), accR = _mm256_setzero_ps();
        for (int n = 0; n < count; n += 8) {
            const __m256i before = _mm256_cmpgt_epi32(one, m);
            const __m256i j = _mm256_min_epi32(
                _mm256_add_epi32(_mm256_mullo_epi32(_mm256_abs_epi32(m), step),
                                 _mm256_blendv_epi8(pointsAfter, pointsBefore, before)),
                end);
            const __m128i jLo = _mm256_castsi256_si128(j), jHi = _mm256_extracti128_si256(j, 1);
            // Each pair is one 8-byte element: taps 0, 1, 4, 5 in one gather and 2, 3, 6, 7 in
            // the other, so that taking every other float of both puts the taps in order.
            const __m128i first = _mm_unpacklo_epi64(jLo, jHi), second = _mm_unpackhi_epi64(jLo, jHi);
            const __m256 a = _mm256_castpd_ps(_mm256_mask_i32gather_pd(none, pairs, first, all, 8));
            const __m256 b = _mm256_castpd_ps(_mm256_mask_i32gather_pd(none, pairs, second, all, 8));
            const __m256 value = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
            const __m256 rise = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
            const __m256 f = _mm256_blendv_ps(fractionAfter, fractionBefore, _mm256_castsi256_ps(before));
            const __m256 w = _mm256_fmadd_ps(f, rise, value);
            accL = _mm256_fmadd_ps(w, load<Clean>(l + n), accL);
            if (!Mono) accR = _mm256_fmadd_ps(w, load<Clean>(r + n), accR);
            m = _mm256_add_epi32(m, eight);
        }
        const float left = sum(accL);
        return {left, Mono ? left : sum(accR)};
    }

    static TOLVANE_READ_AVX2_TARGET TOLVANE_NOINLINE Pair narrowCleaning(bool mono, const float* row, float fraction,
                                                                         const float* l, const float* r) {
        return mono ? narrow<true, false>(row, fraction, l, r) : narrow<false, false>(row, fraction, l, r);
    }
    static TOLVANE_READ_AVX2_TARGET TOLVANE_NOINLINE Pair wideCleaning(bool mono, const float* half, int m0,
                                                                       int stride, int points, float fraction,
                                                                       int count, const float* l, const float* r) {
        return mono ? wide<true, false>(half, m0, stride, points, fraction, count, l, r)
                    : wide<false, false>(half, m0, stride, points, fraction, count, l, r);
    }
};
#endif

// Both channels' values at `position` (below `to`), before the gain; the wide kernel's sums
// come back unscaled.
template <class Taps, bool Mono, bool Loop>
TOLVANE_ALWAYS_INLINE Pair valueAt(Samples view, const SincTables& tables, double position, const Reach& reach,
                                   int64_t from, int64_t to, float* scratchL, float* scratchR) {
    const double whole = std::floor(position);
    const int64_t i = static_cast<int64_t>(whole);
    const float *l = nullptr, *r = nullptr;
    if (!reach.wide) {
        // On a whole frame the kernel is 1 there and 0 at every other tap: the sample itself.
        if (position == whole) {
            const float left = playable(view.left[i]);
            return {left, Mono ? left : playable(view.right[i])};
        }
        const double phase = (position - whole) * SINC_PHASES;
        const int p = static_cast<int>(phase);
        const float fraction = static_cast<float>(phase - p);
        const float* row = tables.rows + static_cast<std::ptrdiff_t>(p) * SINC_TAPS;
        tapsAt<Mono, Loop>(view, i - (SINC_HALF_WIDTH - 1), SINC_TAPS, from, to, scratchL, scratchR, l, r);
        const Pair value = Taps::template narrow<Mono, true>(row, fraction, l, r);
        // A not-finite tap makes a sum not finite: only then are the taps read through again.
        if (std::isfinite(value.left + value.right)) return value;
        return Taps::narrowCleaning(Mono, row, fraction, l, r);
    }
    const int64_t first = static_cast<int64_t>(std::floor(position - reach.radius)) + 1;
    const int64_t last = static_cast<int64_t>(std::floor(position + reach.radius));
    const int count = static_cast<int>((last - first + 8) & ~int64_t{7});
    const int m0 = static_cast<int>(first - i);
    const double scaled = (position - whole) * reach.stride;
    const int points = static_cast<int>(scaled);
    const float fraction = static_cast<float>(scaled - points);
    tapsAt<Mono, Loop>(view, first, count, from, to, scratchL, scratchR, l, r);
    const Pair value = Taps::template wide<Mono, true>(tables.half, m0, reach.stride, points, fraction, count, l, r);
    if (std::isfinite(value.left + value.right)) return value;
    return Taps::wideCleaning(Mono, tables.half, m0, reach.stride, points, fraction, count, l, r);
}

template <class Taps, bool Mono, bool Loop, class Steps>
TOLVANE_ALWAYS_INLINE double readFrames(const SourceView& source, double position, int64_t from,
                                        int64_t to, const Steps steps, double gain,
                                        float* TOLVANE_RESTRICT ringL, float* TOLVANE_RESTRICT ringR,
                                        int64_t ringFrame, int64_t frames) {
    const SincTables& tables = sincTables();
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
        const Reach reach = steps.reachAt(j);
        const Pair value = valueAt<Taps, Mono, Loop>(view, tables, position, reach, from, to, scratchL, scratchR);
        position += steps.stepAt(j);
        if (Loop && position >= end) position = start + std::fmod(position - end, end - start);
        const double scale = gain * reach.norm;
        ringL[at] = static_cast<float>(static_cast<double>(value.left) * scale);
        ringR[at] = static_cast<float>(static_cast<double>(value.right) * scale);
    }
    return position;
}

template <class Taps, class Steps>
TOLVANE_ALWAYS_INLINE double readAny(const SourceView& view, double position, int64_t from,
                                     int64_t to, bool loop, const Steps& steps, double gain,
                                     float* ringL, float* ringR, int64_t ringFrame, int64_t frames) {
    const bool mono = view.right == view.left;
    if (loop && mono) return readFrames<Taps, true, true>(view, position, from, to, steps, gain, ringL, ringR, ringFrame, frames);
    if (loop) return readFrames<Taps, false, true>(view, position, from, to, steps, gain, ringL, ringR, ringFrame, frames);
    if (mono) return readFrames<Taps, true, false>(view, position, from, to, steps, gain, ringL, ringR, ringFrame, frames);
    return readFrames<Taps, false, false>(view, position, from, to, steps, gain, ringL, ringR, ringFrame, frames);
}

template <class Steps>
double readPortable(const SourceView& view, double position, int64_t from, int64_t to, bool loop,
                    const Steps& steps, double gain, float* ringL, float* ringR, int64_t ringFrame,
                    int64_t frames) {
    return readAny<PortableTaps>(view, position, from, to, loop, steps, gain, ringL, ringR, ringFrame, frames);
}

#if TOLVANE_READ_AVX2
template <class Steps>
TOLVANE_READ_AVX2_TARGET double readAvx2(const SourceView& view, double position, int64_t from,
                                         int64_t to, bool loop, const Steps& steps, double gain,
                                         float* ringL, float* ringR, int64_t ringFrame,
                                         int64_t frames) {
    return readAny<AvxTaps>(view, position, from, to, loop, steps, gain, ringL, ringR, ringFrame, frames);
}
#endif

template <class Steps>
double readChosen(const SourceView& view, double position, int64_t from, int64_t to, bool loop,
                  const Steps& steps, double gain, float* ringL, float* ringR, int64_t ringFrame,
                  int64_t frames) {
#if TOLVANE_READ_AVX2
    if (cpuRunsAvx2Fma())
        return readAvx2(view, position, from, to, loop, steps, gain, ringL, ringR, ringFrame, frames);
#endif
    return readPortable(view, position, from, to, loop, steps, gain, ringL, ringR, ringFrame, frames);
}

}  // namespace

void prepareSourceReading() {
    (void)sincTables();
    (void)cpuRunsAvx2Fma();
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
    return readChosen(view, position, from, to, loop, RampedStep{step, stepChange}, gain, ringLeft, ringRight,
                      ringFrame, frames);
}

double readSourcePortable(const SourceView& view, double position, int64_t from, int64_t to,
                          bool loop, double step, double gain, float* ringLeft, float* ringRight,
                          int64_t ringFrame, int64_t frames) {
    return readPortable(view, position, from, to, loop, ConstantStep(step), gain, ringLeft, ringRight, ringFrame,
                        frames);
}

}  // namespace tolvane
