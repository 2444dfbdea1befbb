#pragma once
// The windowed-sinc kernel's sums for one frame of both channels, in plain code and, where the
// build can (GCC on x86-64), with AVX2/FMA: the weights are made once from a row of a widening's
// polyphase table (band_limited_kernel.hpp) and serve both channels. For source_reading.cpp alone.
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

// The kernel's sums on eight lanes in plain code; the lanes are added as the AVX2 path adds them:
// even lanes of taps into one set of sums, odd ones into another, the two added at the end.
struct PortableSums {
    template <bool Clean>
    static TOLVANE_ALWAYS_INLINE float sample(float v) {
        return Clean ? v : playable(v);
    }
    static TOLVANE_ALWAYS_INLINE float sum(const float* a, const float* b) {
        float c[8];
        for (int k = 0; k < 8; ++k) c[k] = a[k] + b[k];
        return ((c[0] + c[4]) + (c[2] + c[6])) + ((c[1] + c[5]) + (c[3] + c[7]));
    }

    // The weights of row `row` (`lanes` lanes of eight taps) at `fraction` of the way to the
    // next, times the taps' samples `l` and `r`; `Clean` false reads not-finite samples as 0.
    template <bool Mono, bool Clean>
    static TOLVANE_ALWAYS_INLINE Pair weighted(const float* row, int lanes, float fraction, const float* l,
                                               const float* r) {
        float accL[2][8] = {}, accR[2][8] = {};
        for (int lane = 0; lane < lanes; ++lane) {
            const float* c = row + lane * SINC_LANE_FLOATS;
            float* sumL = accL[lane & 1];
            float* sumR = accR[lane & 1];
            for (int k = 0; k < 8; ++k) {
                const float w = c[k] + fraction * (c[8 + k] + fraction * c[16 + k]);
                sumL[k] += w * sample<Clean>(l[8 * lane + k]);
                if (!Mono) sumR[k] += w * sample<Clean>(r[8 * lane + k]);
            }
        }
        const float left = sum(accL[0], accL[1]);
        return {left, Mono ? left : sum(accR[0], accR[1])};
    }

    // The same, not-finite samples read as 0: kept out of line, the hot loop stays small.
    static TOLVANE_NOINLINE Pair weightedCleaning(bool mono, const float* row, int lanes, float fraction,
                                                  const float* l, const float* r) {
        return mono ? weighted<true, false>(row, lanes, fraction, l, r)
                    : weighted<false, false>(row, lanes, fraction, l, r);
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
    static TOLVANE_READ_AVX2_TARGET inline float sum(__m256 a, __m256 b) {
        const __m256 c = _mm256_add_ps(a, b);
        __m128 x = _mm_add_ps(_mm256_castps256_ps128(c), _mm256_extractf128_ps(c, 1));
        x = _mm_add_ps(x, _mm_movehl_ps(x, x));
        x = _mm_add_ss(x, _mm_movehdup_ps(x));
        return _mm_cvtss_f32(x);
    }
    static TOLVANE_READ_AVX2_TARGET inline __m256 weights(const float* lane, __m256 fraction) {
        const __m256 rise = _mm256_fmadd_ps(_mm256_load_ps(lane + 16), fraction, _mm256_load_ps(lane + 8));
        return _mm256_fmadd_ps(rise, fraction, _mm256_load_ps(lane));
    }

    template <bool Mono, bool Clean>
    static TOLVANE_READ_AVX2_TARGET inline Pair weighted(const float* row, int lanes, float fraction, const float* l,
                                                         const float* r) {
        const __m256 f = _mm256_set1_ps(fraction);
        __m256 evenL = _mm256_setzero_ps(), evenR = evenL, oddL = evenL, oddR = evenL;
        int lane = 0;
        for (; lane + 2 <= lanes; lane += 2) {
            const __m256 w0 = weights(row + lane * SINC_LANE_FLOATS, f);
            const __m256 w1 = weights(row + (lane + 1) * SINC_LANE_FLOATS, f);
            evenL = _mm256_fmadd_ps(w0, load<Clean>(l + 8 * lane), evenL);
            oddL = _mm256_fmadd_ps(w1, load<Clean>(l + 8 * lane + 8), oddL);
            if (!Mono) {
                evenR = _mm256_fmadd_ps(w0, load<Clean>(r + 8 * lane), evenR);
                oddR = _mm256_fmadd_ps(w1, load<Clean>(r + 8 * lane + 8), oddR);
            }
        }
        if (lane < lanes) {
            const __m256 w = weights(row + lane * SINC_LANE_FLOATS, f);
            evenL = _mm256_fmadd_ps(w, load<Clean>(l + 8 * lane), evenL);
            if (!Mono) evenR = _mm256_fmadd_ps(w, load<Clean>(r + 8 * lane), evenR);
        }
        const float left = sum(evenL, oddL);
        return {left, Mono ? left : sum(evenR, oddR)};
    }

    static TOLVANE_READ_AVX2_TARGET TOLVANE_NOINLINE Pair weightedCleaning(bool mono, const float* row, int lanes,
                                                                           float fraction, const float* l,
                                                                           const float* r) {
        return mono ? weighted<true, false>(row, lanes, fraction, l, r)
                    : weighted<false, false>(row, lanes, fraction, l, r);
    }
};
#endif

}  // namespace tolvane::sinc
