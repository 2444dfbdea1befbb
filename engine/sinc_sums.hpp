#pragma once
// The windowed-sinc kernel's sums for one frame of both channels, in plain code and, where the
// build can (GCC on x86-64), with AVX2/FMA: the weights are made once, between two rows of the
// polyphase table or from the half table of a widened kernel, and serve both channels. For
// source_reading.cpp alone.
#include <cmath>
#include <cstddef>

#include "engine/band_limited_kernel.hpp"
#include "engine/simd_paths.hpp"

// Clang refuses 32-byte vectors in functions built without AVX even when inlined into AVX2
// ones: clang builds (the fuzzers) take the portable path alone.
#if TOLVANE_HAS_AVX2_PATH && !defined(__clang__)
#define TOLVANE_READ_AVX2 1
#include <immintrin.h>
#define TOLVANE_READ_AVX2_TARGET TOLVANE_AVX2_FMA_TARGET
#else
#define TOLVANE_READ_AVX2 0
#endif

namespace tolvane::sinc {

#if defined(__GNUC__)
#define TOLVANE_NOINLINE __attribute__((noinline))
#else
#define TOLVANE_NOINLINE
#endif

TOLVANE_ALWAYS_INLINE float playable(float sample) { return std::isfinite(sample) ? sample : 0.0f; }

// A frame's two channels.
struct Pair {
    float left, right;
};

// The kernel's sums on eight lanes in plain code; the lanes are added as the AVX2 path adds them.
struct PortableSums {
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

    // Weights from the kernel's half table (value and step pairs) for `before` lanes of taps at
    // and before the position's frame and `after` lanes after it, the position lying
    // (points + fraction) / stride sound frames past its frame: the tap m frames away (m <= 0)
    // sits |m| stride + points + fraction table points before it, one at m >= 1 that far less
    // after it; `l` and `r` hold the samples of all the lanes' taps in order.
    template <bool Mono, bool Clean>
    static TOLVANE_ALWAYS_INLINE Pair wide(const float* half, int stride, int points, float fraction, int before,
                                           int after, const float* l, const float* r) {
        float accL[8] = {}, accR[8] = {};
        const auto lane = [&](int n, int j, float f) {
            const float w = half[2 * j] + f * half[2 * j + 1];
            accL[n & 7] += w * sample<Clean>(l[n]);
            if (!Mono) accR[n & 7] += w * sample<Clean>(r[n]);
        };
        for (int b = 0; b < before; ++b) {
            const int top = (8 * (before - b) - 1) * stride + points;
            for (int k = 0; k < 8; ++k) lane(8 * b + k, top - k * stride, fraction);
        }
        for (int b = 0; b < after; ++b) {
            const int low = (1 + 8 * b) * stride - points - 1;
            for (int k = 0; k < 8; ++k) lane(8 * (before + b) + k, low + k * stride, 1.0f - fraction);
        }
        const float left = sum(accL);
        return {left, Mono ? left : sum(accR)};
    }

    // The same, not-finite samples read as 0: kept out of line, the hot loop stays small.
    static TOLVANE_NOINLINE Pair narrowCleaning(bool mono, const float* row, float fraction, const float* l,
                                                const float* r) {
        return mono ? narrow<true, false>(row, fraction, l, r) : narrow<false, false>(row, fraction, l, r);
    }
    static TOLVANE_NOINLINE Pair wideCleaning(bool mono, const float* half, int stride, int points, float fraction,
                                              int before, int after, const float* l, const float* r) {
        return mono ? wide<true, false>(half, stride, points, fraction, before, after, l, r)
                    : wide<false, false>(half, stride, points, fraction, before, after, l, r);
    }
};

#if TOLVANE_READ_AVX2
// The same sums eight taps at a time, weights and products fused.
struct AvxSums {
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

    // The weights of eight taps from the pairs at p, p + step, ... p + 7 step, `fraction` of the
    // way to the next table point. Each pair (value, step) is 8 bytes: taps 0, 1, 4, 5 go in one
    // vector and 2, 3, 6, 7 in the other, so that every other float of both puts them in order.
    static TOLVANE_READ_AVX2_TARGET inline __m256 weights(const double* p, std::ptrdiff_t step, __m256 fraction) {
        const __m256 a = _mm256_castpd_ps(_mm256_set_m128d(_mm_loadh_pd(_mm_load_sd(p + 4 * step), p + 5 * step),
                                                           _mm_loadh_pd(_mm_load_sd(p), p + step)));
        const __m256 b = _mm256_castpd_ps(_mm256_set_m128d(_mm_loadh_pd(_mm_load_sd(p + 6 * step), p + 7 * step),
                                                           _mm_loadh_pd(_mm_load_sd(p + 2 * step), p + 3 * step)));
        const __m256 value = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
        const __m256 rise = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
        return _mm256_fmadd_ps(fraction, rise, value);
    }

    template <bool Mono, bool Clean>
    static TOLVANE_READ_AVX2_TARGET inline Pair wide(const float* half, int stride, int points, float fraction,
                                                     int before, int after, const float* l, const float* r) {
        const double* pairs = reinterpret_cast<const double*>(half);
        const __m256 fractionBefore = _mm256_set1_ps(fraction), fractionAfter = _mm256_set1_ps(1.0f - fraction);
        __m256 accL = _mm256_setzero_ps(), accR = _mm256_setzero_ps();
        for (int b = 0; b < before; ++b) {
            const __m256 w = weights(pairs + (8 * (before - b) - 1) * stride + points, -stride, fractionBefore);
            accL = _mm256_fmadd_ps(w, load<Clean>(l + 8 * b), accL);
            if (!Mono) accR = _mm256_fmadd_ps(w, load<Clean>(r + 8 * b), accR);
        }
        for (int b = 0; b < after; ++b) {
            const __m256 w = weights(pairs + (1 + 8 * b) * stride - points - 1, stride, fractionAfter);
            accL = _mm256_fmadd_ps(w, load<Clean>(l + 8 * (before + b)), accL);
            if (!Mono) accR = _mm256_fmadd_ps(w, load<Clean>(r + 8 * (before + b)), accR);
        }
        const float left = sum(accL);
        return {left, Mono ? left : sum(accR)};
    }

    static TOLVANE_READ_AVX2_TARGET TOLVANE_NOINLINE Pair narrowCleaning(bool mono, const float* row, float fraction,
                                                                         const float* l, const float* r) {
        return mono ? narrow<true, false>(row, fraction, l, r) : narrow<false, false>(row, fraction, l, r);
    }
    static TOLVANE_READ_AVX2_TARGET TOLVANE_NOINLINE Pair wideCleaning(bool mono, const float* half, int stride,
                                                                       int points, float fraction, int before,
                                                                       int after, const float* l, const float* r) {
        return mono ? wide<true, false>(half, stride, points, fraction, before, after, l, r)
                    : wide<false, false>(half, stride, points, fraction, before, after, l, r);
    }
};
#endif

}  // namespace tolvane::sinc
