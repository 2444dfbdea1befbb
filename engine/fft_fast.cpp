// The fast transform: the plain transform's butterflies, in the same order per element and with
// the same table values, arranged for speed. It works out of place, fuses the bit reversal with
// the first two stages, and reads the later stages' twiddles from contiguous per-stage tables
// with fixed loop lengths that the compiler vectorises.
#include "engine/fft.hpp"
#include "engine/spectral_simd.hpp"

namespace tolvane {
namespace {

// Twiddles of stages 3..11 (half = 4..1024), one run per stage: the run of a stage with half h
// starts at h - 4 and holds entry offset * (1024 / h) of the shared tables.
constexpr int STAGE_TWIDDLES = FFT_SIZE - 4;

// Held as doubles (exact copies of the float tables) to spare the conversion in every butterfly.
struct FastTables {
    double cosine[STAGE_TWIDDLES];
    double sineForward[STAGE_TWIDDLES];  // negated sine
    double sineInverse[STAGE_TWIDDLES];
};

FastTables buildFastTables() {
    const FftTables& t = fftTables();
    FastTables f{};
    for (int half = 4; half <= FFT_SIZE / 2; half *= 2) {
        const int stride = FFT_SIZE / (2 * half);
        for (int offset = 0; offset < half; ++offset) {
            const int at = half - 4 + offset;
            f.cosine[at] = t.cosine[offset * stride];
            f.sineForward[at] = -t.sine[offset * stride];
            f.sineInverse[at] = t.sine[offset * stride];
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

TOLVANE_ALWAYS_INLINE void doubleButterfly(Float4& evenRe, Float4& evenIm, Float4& oddRe,
                                           Float4& oddIm, double c, double s) {
    const Double4 xr = __builtin_convertvector(oddRe, Double4);
    const Double4 xi = __builtin_convertvector(oddIm, Double4);
    const Double4 er = __builtin_convertvector(evenRe, Double4);
    const Double4 ei = __builtin_convertvector(evenIm, Double4);
    const Double4 tr = c * xr - s * xi;
    const Double4 ti = c * xi + s * xr;
    oddRe = __builtin_convertvector(er - tr, Float4);
    oddIm = __builtin_convertvector(ei - ti, Float4);
    evenRe = __builtin_convertvector(er + tr, Float4);
    evenIm = __builtin_convertvector(ei + ti, Float4);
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
        doubleButterfly(re1, im1, re3, im3, c1, s1);
        const int group = reverse[r] >> 2;  // r < 512: its 11-bit reversal is the 9-bit one times 4
        const int at[4] = {4 * group, 4 * (group + 256), 4 * (group + 128), 4 * (group + 384)};
        storeTransposed(outRe, at, re0, re1, re2, re3);
        storeTransposed(outIm, at, im0, im1, im2, im3);
    }
}
#else
// Bit reversal with stages 1 and 2: each group of four outputs is complete after two stages.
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

// One later stage in place: blocks of 2 * Half, twiddles c/s indexed by the offset in a block.
template <int Half>
TOLVANE_ALWAYS_INLINE void laterStage(float* TOLVANE_RESTRICT re, float* TOLVANE_RESTRICT im,
                                      const double* TOLVANE_RESTRICT c,
                                      const double* TOLVANE_RESTRICT s) {
    for (int start = 0; start < FFT_SIZE; start += 2 * Half) {
        float* TOLVANE_RESTRICT evenRe = re + start;
        float* TOLVANE_RESTRICT evenIm = im + start;
        float* TOLVANE_RESTRICT oddRe = evenRe + Half;
        float* TOLVANE_RESTRICT oddIm = evenIm + Half;
        for (int k = 0; k < Half; ++k) {
            const double ck = c[k];
            const double sk = s[k];
            const double tr = ck * oddRe[k] - sk * oddIm[k];
            const double ti = ck * oddIm[k] + sk * oddRe[k];
            const double er = evenRe[k];
            const double ei = evenIm[k];
            oddRe[k] = static_cast<float>(er - tr);
            oddIm[k] = static_cast<float>(ei - ti);
            evenRe[k] = static_cast<float>(er + tr);
            evenIm[k] = static_cast<float>(ei + ti);
        }
    }
}

TOLVANE_ALWAYS_INLINE void transformBody(const float* inRe, const float* inIm, float* outRe,
                                         float* outIm, bool forward) {
    const FftTables& t = fftTables();
    const FastTables& f = fastTables();
    const float s0 = forward ? -t.sine[0] : t.sine[0];
    const float s1 = forward ? -t.sine[FFT_SIZE / 4] : t.sine[FFT_SIZE / 4];
    firstStages(inRe, inIm, outRe, outIm, t.bitReverse, t.cosine[0], s0, t.cosine[FFT_SIZE / 4],
                s1);
    const double* c = f.cosine;
    const double* s = forward ? f.sineForward : f.sineInverse;
    laterStage<4>(outRe, outIm, c, s);
    laterStage<8>(outRe, outIm, c + 4, s + 4);
    laterStage<16>(outRe, outIm, c + 12, s + 12);
    laterStage<32>(outRe, outIm, c + 28, s + 28);
    laterStage<64>(outRe, outIm, c + 60, s + 60);
    laterStage<128>(outRe, outIm, c + 124, s + 124);
    laterStage<256>(outRe, outIm, c + 252, s + 252);
    laterStage<512>(outRe, outIm, c + 508, s + 508);
    laterStage<1024>(outRe, outIm, c + 1020, s + 1020);
}

void transformDefault(const float* inRe, const float* inIm, float* outRe, float* outIm,
                      bool forward) {
    transformBody(inRe, inIm, outRe, outIm, forward);
}

#if TOLVANE_HAS_AVX2_PATH
TOLVANE_AVX2_TARGET void transformAvx2(const float* inRe, const float* inIm, float* outRe,
                                       float* outIm, bool forward) {
    transformBody(inRe, inIm, outRe, outIm, forward);
}
#endif

}  // namespace

void fftPrepare() {
    fftTables();
    fastTables();
    cpuHasAvx2();
}

void fftFast(const float* inRe, const float* inIm, float* outRe, float* outIm,
             FftDirection direction) {
    const bool forward = direction == FftDirection::Forward;
#if TOLVANE_HAS_AVX2_PATH
    if (cpuHasAvx2()) {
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
