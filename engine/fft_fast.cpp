// The fast transform: the plain transform's butterflies, in the same order per element and with
// the same table values, arranged for speed. It works out of place, fuses the bit reversal with
// the first two stages, and runs the later stages on lanes of four doubles (AVX2 path) or in
// loops the compiler vectorises, with their twiddles in contiguous per-stage tables.
// Clang refuses to pass 32-byte vectors between functions built without AVX, so clang builds
// (the fuzzers) take fft_fast_portable.cpp instead.
#if !defined(__clang__)
#include "engine/fft.hpp"
#include "engine/simd_paths.hpp"

#if TOLVANE_HAS_AVX2_PATH
#include <immintrin.h>
// The AVX2 path of the transform also fuses multiply-adds. That changes no result: every product
// in a butterfly is of two floats, exact in double, so c x + s y rounds once either way.
#define TOLVANE_FFT_AVX2_TARGET __attribute__((target("avx2,fma")))
// The lane helpers pass vectors by value only inside the AVX2 path, where they are inlined.
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace tolvane {
namespace {

// True when this processor runs the transform's AVX2 path (AVX2 and FMA); asked once.
bool cpuHasAvx2Fma() {
#if TOLVANE_HAS_AVX2_PATH
    static const bool has = cpuHasAvx2() && __builtin_cpu_supports("fma") != 0;
    return has;
#else
    return false;
#endif
}

// Twiddles of stages 3..11 (half = 4..1024), one run per stage: the run of a stage with half h
// starts at h - 4 and holds entry offset * (1024 / h) of the shared tables.
constexpr int STAGE_TWIDDLES = FFT_SIZE - 4;

// Held as doubles (exact copies of the float tables) to spare the conversion in every butterfly.
// The forward transform's negated sine is not stored: c x - (-s) y is c x + s y, bit for bit.
struct FastTables {
    double cosine[STAGE_TWIDDLES];
    double sine[STAGE_TWIDDLES];
};

FastTables buildFastTables() {
    const FftTables& t = fftTables();
    FastTables f{};
    for (int half = 4; half <= FFT_SIZE / 2; half *= 2) {
        const int stride = FFT_SIZE / (2 * half);
        for (int offset = 0; offset < half; ++offset) {
            const int at = half - 4 + offset;
            f.cosine[at] = t.cosine[offset * stride];
            f.sine[at] = t.sine[offset * stride];
        }
    }
    return f;
}

const FastTables& fastTables() {
    static const FastTables tables = buildFastTables();
    return tables;
}

// One butterfly exactly as the plain form computes it.
TOLVANE_ALWAYS_INLINE void butterfly(float& evenRe, float& evenIm, float& oddRe, float& oddIm,
                                     double c, double s) {
    const double tr = c * oddRe - s * oddIm;
    const double ti = c * oddIm + s * oddRe;
    const double er = evenRe;
    const double ei = evenIm;
    oddRe = static_cast<float>(er - tr);
    oddIm = static_cast<float>(ei - ti);
    evenRe = static_cast<float>(er + tr);
    evenIm = static_cast<float>(ei + ti);
}

#if defined(__GNUC__)
typedef float Float4 __attribute__((vector_size(16)));
typedef double Double4 __attribute__((vector_size(32)));
typedef int Int4 __attribute__((vector_size(16)));

TOLVANE_ALWAYS_INLINE Float4 loadFloat4(const float* p) {
    Float4 v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

// Stage 1 and the first butterfly of stage 2 use the twiddle (1, -0 or +0): the double products
// are exact and equal the float ones, and a float sum of exact float terms rounded once from
// double equals the float sum (53 >= 2 * 24 + 2 bits), so these run in float, four at a time.
TOLVANE_ALWAYS_INLINE void unitButterfly(Float4& evenRe, Float4& evenIm, Float4& oddRe,
                                         Float4& oddIm, float c, float s) {
    const Float4 tr = c * oddRe - s * oddIm;
    const Float4 ti = c * oddIm + s * oddRe;
    oddRe = evenRe - tr;
    oddIm = evenIm - ti;
    evenRe = evenRe + tr;
    evenIm = evenIm + ti;
}

// Four floats widened to doubles and back. The generic forms for the default path; the AVX2
// path takes the single-instruction conversions (the same values).
struct VectorConvert {
    static TOLVANE_ALWAYS_INLINE Double4 widen(Float4 v) { return __builtin_convertvector(v, Double4); }
    static TOLVANE_ALWAYS_INLINE Float4 narrow(Double4 v) { return __builtin_convertvector(v, Float4); }
};
#if TOLVANE_HAS_AVX2_PATH
struct AvxConvert {
    static TOLVANE_FFT_AVX2_TARGET inline Double4 widen(Float4 v) { return _mm256_cvtps_pd(v); }
    static TOLVANE_FFT_AVX2_TARGET inline Float4 narrow(Double4 v) { return _mm256_cvtpd_ps(v); }
};
#endif

template <class Convert>
TOLVANE_ALWAYS_INLINE void doubleButterfly(Float4& evenRe, Float4& evenIm, Float4& oddRe,
                                           Float4& oddIm, double c, double s) {
    const Double4 xr = Convert::widen(oddRe);
    const Double4 xi = Convert::widen(oddIm);
    const Double4 er = Convert::widen(evenRe);
    const Double4 ei = Convert::widen(evenIm);
    const Double4 tr = c * xr - s * xi;
    const Double4 ti = c * xi + s * xr;
    oddRe = Convert::narrow(er - tr);
    oddIm = Convert::narrow(ei - ti);
    evenRe = Convert::narrow(er + tr);
    evenIm = Convert::narrow(ei + ti);
}

// Stores lane l of a, b, c, d as four consecutive floats at out + at[l].
TOLVANE_ALWAYS_INLINE void storeTransposed(float* out, const int* at, Float4 a, Float4 b,
                                           Float4 c, Float4 d) {
    const Float4 ab0 = __builtin_shufflevector(a, b, 0, 4, 1, 5);
    const Float4 ab1 = __builtin_shufflevector(a, b, 2, 6, 3, 7);
    const Float4 cd0 = __builtin_shufflevector(c, d, 0, 4, 1, 5);
    const Float4 cd1 = __builtin_shufflevector(c, d, 2, 6, 3, 7);
    const Float4 lanes[4] = {__builtin_shufflevector(ab0, cd0, 0, 1, 4, 5),
                             __builtin_shufflevector(ab0, cd0, 2, 3, 6, 7),
                             __builtin_shufflevector(ab1, cd1, 0, 1, 4, 5),
                             __builtin_shufflevector(ab1, cd1, 2, 3, 6, 7)};
    for (int l = 0; l < 4; ++l) __builtin_memcpy(out + at[l], &lanes[l], sizeof(Float4));
}

// Bit reversal with stages 1 and 2. Output group q (outputs 4q..4q+3) reads inputs r, r + 1024,
// r + 512 and r + 1536 with r the 9-bit reversal of q; four consecutive r are done together and
// their groups, 4 * (reverse(r) + 0, 256, 128, 384), written by a transpose.
template <class Convert>
TOLVANE_ALWAYS_INLINE void firstStages(const float* inRe, const float* inIm, float* outRe,
                                       float* outIm, const uint16_t* reverse, float c0, float s0,
                                       double c1, double s1) {
    for (int r = 0; r < FFT_SIZE / 4; r += 4) {
        Float4 re0 = loadFloat4(inRe + r), im0 = loadFloat4(inIm + r);
        Float4 re1 = loadFloat4(inRe + r + 1024), im1 = loadFloat4(inIm + r + 1024);
        Float4 re2 = loadFloat4(inRe + r + 512), im2 = loadFloat4(inIm + r + 512);
        Float4 re3 = loadFloat4(inRe + r + 1536), im3 = loadFloat4(inIm + r + 1536);
        unitButterfly(re0, im0, re1, im1, c0, s0);
        unitButterfly(re2, im2, re3, im3, c0, s0);
        unitButterfly(re0, im0, re2, im2, c0, s0);
        doubleButterfly<Convert>(re1, im1, re3, im3, c1, s1);
        const int group = reverse[r] >> 2;  // r < 512: its 11-bit reversal is the 9-bit one times 4
        const int at[4] = {4 * group, 4 * (group + 256), 4 * (group + 128), 4 * (group + 384)};
        storeTransposed(outRe, at, re0, re1, re2, re3);
        storeTransposed(outIm, at, im0, im1, im2, im3);
    }
}
#else
struct VectorConvert {};  // no vectors here: firstStages below works on single floats

// Bit reversal with stages 1 and 2: each group of four outputs is complete after two stages.
template <class Convert>
TOLVANE_ALWAYS_INLINE void firstStages(const float* inRe, const float* inIm, float* outRe,
                                       float* outIm, const uint16_t* reverse, double c0,
                                       double s0, double c1, double s1) {
    for (int j = 0; j < FFT_SIZE; j += 4) {
        float r0 = inRe[reverse[j]], i0 = inIm[reverse[j]];
        float r1 = inRe[reverse[j + 1]], i1 = inIm[reverse[j + 1]];
        float r2 = inRe[reverse[j + 2]], i2 = inIm[reverse[j + 2]];
        float r3 = inRe[reverse[j + 3]], i3 = inIm[reverse[j + 3]];
        butterfly(r0, i0, r1, i1, c0, s0);
        butterfly(r2, i2, r3, i3, c0, s0);
        butterfly(r0, i0, r2, i2, c0, s0);
        butterfly(r1, i1, r3, i3, c1, s1);
        outRe[j] = r0, outIm[j] = i0;
        outRe[j + 1] = r1, outIm[j + 1] = i1;
        outRe[j + 2] = r2, outIm[j + 2] = i2;
        outRe[j + 3] = r3, outIm[j + 3] = i3;
    }
}
#endif

// The butterfly of the later stages, on doubles or on lanes of them: with the forward
// transform's sine -s, the plain form's c x - (-s) y and c y + (-s) x are written c x + s y and
// c y - s x (the same bits). The even and odd inputs are replaced by the unrounded results.
template <bool Forward, class D>
TOLVANE_ALWAYS_INLINE void wideButterfly(D& er, D& ei, D& xr, D& xi, D c, D s) {
    const D tr = Forward ? c * xr + s * xi : c * xr - s * xi;
    const D ti = Forward ? c * xi - s * xr : c * xi + s * xr;
    const D oddRe = er - tr, oddIm = ei - ti;
    er = er + tr;
    ei = ei + ti;
    xr = oddRe;
    xi = oddIm;
}

// Lanes of the later stages. ScalarLanes works one double at a time in loops the compiler
// vectorises; AvxLanes four at a time, for the AVX2 path only. Loads widen floats exactly and
// every stage's results are rounded to float as they are stored.
struct ScalarLanes {
    typedef double D;
    typedef VectorConvert Convert;
    static constexpr int WIDTH = 1;
    static TOLVANE_ALWAYS_INLINE D load(const double* p) { return *p; }
    static TOLVANE_ALWAYS_INLINE D widen(const float* p) { return *p; }
    static TOLVANE_ALWAYS_INLINE void narrow(float* p, D x) { *p = static_cast<float>(x); }
};

#if TOLVANE_HAS_AVX2_PATH
struct AvxLanes {
    typedef __m256d D;
    typedef AvxConvert Convert;
    static constexpr int WIDTH = 4;
    static TOLVANE_FFT_AVX2_TARGET inline D load(const double* p) { return _mm256_loadu_pd(p); }
    static TOLVANE_FFT_AVX2_TARGET inline D widen(const float* p) {
        return _mm256_cvtps_pd(_mm_loadu_ps(p));
    }
    static TOLVANE_FFT_AVX2_TARGET inline void narrow(float* p, D x) {
        _mm_storeu_ps(p, _mm256_cvtpd_ps(x));
    }
};
#endif

// One later stage in place: blocks of 2 * Half, twiddles c/s indexed by the offset in a block.
template <class L, int Half, bool Forward>
TOLVANE_ALWAYS_INLINE void laterStage(float* TOLVANE_RESTRICT re, float* TOLVANE_RESTRICT im,
                                      const double* TOLVANE_RESTRICT c,
                                      const double* TOLVANE_RESTRICT s) {
    typedef typename L::D D;
    for (int start = 0; start < FFT_SIZE; start += 2 * Half) {
        for (int k = 0; k < Half; k += L::WIDTH) {
            const int at = start + k;
            D er = L::widen(re + at), ei = L::widen(im + at);
            D xr = L::widen(re + at + Half), xi = L::widen(im + at + Half);
            wideButterfly<Forward>(er, ei, xr, xi, L::load(c + k), L::load(s + k));
            L::narrow(re + at, er), L::narrow(im + at, ei);
            L::narrow(re + at + Half, xr), L::narrow(im + at + Half, xi);
        }
    }
}

// The twiddle run of the stage with half h starts at h - 4.
template <class L, bool Forward>
TOLVANE_ALWAYS_INLINE void laterStages(float* re, float* im, const double* c, const double* s) {
    laterStage<L, 4, Forward>(re, im, c + 0, s + 0);
    laterStage<L, 8, Forward>(re, im, c + 4, s + 4);
    laterStage<L, 16, Forward>(re, im, c + 12, s + 12);
    laterStage<L, 32, Forward>(re, im, c + 28, s + 28);
    laterStage<L, 64, Forward>(re, im, c + 60, s + 60);
    laterStage<L, 128, Forward>(re, im, c + 124, s + 124);
    laterStage<L, 256, Forward>(re, im, c + 252, s + 252);
    laterStage<L, 512, Forward>(re, im, c + 508, s + 508);
    laterStage<L, 1024, Forward>(re, im, c + 1020, s + 1020);
}

template <class L>
TOLVANE_ALWAYS_INLINE void transformBody(const float* inRe, const float* inIm, float* outRe,
                                         float* outIm, bool forward) {
    const FftTables& t = fftTables();
    const FastTables& f = fastTables();
    const float s0 = forward ? -t.sine[0] : t.sine[0];
    const float s1 = forward ? -t.sine[FFT_SIZE / 4] : t.sine[FFT_SIZE / 4];
    firstStages<typename L::Convert>(inRe, inIm, outRe, outIm, t.bitReverse, t.cosine[0], s0, t.cosine[FFT_SIZE / 4],
                s1);
    if (forward) {
        laterStages<L, true>(outRe, outIm, f.cosine, f.sine);
    } else {
        laterStages<L, false>(outRe, outIm, f.cosine, f.sine);
    }
}

void transformDefault(const float* inRe, const float* inIm, float* outRe, float* outIm,
                      bool forward) {
    transformBody<ScalarLanes>(inRe, inIm, outRe, outIm, forward);
}

#if TOLVANE_HAS_AVX2_PATH
TOLVANE_FFT_AVX2_TARGET void transformAvx2(const float* inRe, const float* inIm, float* outRe,
                                       float* outIm, bool forward) {
    transformBody<AvxLanes>(inRe, inIm, outRe, outIm, forward);
}
#endif

}  // namespace

void fftPrepare() {
    fftTables();
    fastTables();
    cpuHasAvx2Fma();
}

void fftFast(const float* inRe, const float* inIm, float* outRe, float* outIm,
             FftDirection direction) {
    const bool forward = direction == FftDirection::Forward;
#if TOLVANE_HAS_AVX2_PATH
    if (cpuHasAvx2Fma()) {
        transformAvx2(inRe, inIm, outRe, outIm, forward);
        return;
    }
#endif
    transformDefault(inRe, inIm, outRe, outIm, forward);
}

void fftFastDefaultPath(const float* inRe, const float* inIm, float* outRe, float* outIm,
                        FftDirection direction) {
    transformDefault(inRe, inIm, outRe, outIm, direction == FftDirection::Forward);
}

}  // namespace tolvane

#endif  // !defined(__clang__)
