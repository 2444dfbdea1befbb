// The fast transform: the plain transform's result computed in float on lanes of eight, in five
// passes over the data. The first fuses the bit reversal with stages 1 to 3 (an 8-point transform
// per group of eight outputs), and can window frames of a ring as it reads them; each of the
// other four does two radix-2 stages at once. It takes
// the same table values as the plain form; its butterflies round in float, so it stays within
// float rounding of the plain form rather than matching it bit for bit.
#include "engine/fft.hpp"
#include "engine/simd_paths.hpp"

namespace tolvane {
namespace {

// The passes after the first: the pass with quarter h (8, 32, 128, 512) does the stages with
// halves h and 2h in blocks of 4h.
constexpr int PASS_QUARTERS[4] = {8, 32, 128, 512};
constexpr int PASS_OFFSETS[4] = {0, 8, 40, 168};  // each pass's run in the twiddle tables
constexpr int PASS_TWIDDLES = 680;

// For offset k < h of the pass with quarter h: w1 = e^(2 pi i k / 2h) and w2 = e^(2 pi i k / 4h),
// cosine and sine of the positive angle taken from the shared tables; the forward transform
// uses their conjugates.
struct FastTables {
    float cos1[PASS_TWIDDLES], sin1[PASS_TWIDDLES];
    float cos2[PASS_TWIDDLES], sin2[PASS_TWIDDLES];
    float rootHalf;  // cos(pi / 4)
};

FastTables buildFastTables() {
    const FftTables& t = fftTables();
    FastTables f{};
    for (int p = 0; p < 4; ++p) {
        const int h = PASS_QUARTERS[p];
        for (int k = 0; k < h; ++k) {
            const int at = PASS_OFFSETS[p] + k;
            f.cos1[at] = t.cosine[k * (FFT_SIZE / 2) / h];
            f.sin1[at] = t.sine[k * (FFT_SIZE / 2) / h];
            f.cos2[at] = t.cosine[k * (FFT_SIZE / 4) / h];
            f.sin2[at] = t.sine[k * (FFT_SIZE / 4) / h];
        }
    }
    f.rootHalf = t.cosine[FFT_SIZE / 8];
    return f;
}

const FastTables& fastTables() {
    static const FastTables tables = buildFastTables();
    return tables;
}

// x times the twiddle (c, s) of the positive angle, conjugated for the forward transform.
template <bool Forward>
TOLVANE_ALWAYS_INLINE void twiddle(Float8& xr, Float8& xi, Float8 c, Float8 s) {
    const Float8 r = Forward ? xr * c + xi * s : xr * c - xi * s;
    const Float8 i = Forward ? xi * c - xr * s : xi * c + xr * s;
    xr = r;
    xi = i;
}

// x times -i (forward) or +i (inverse): the quarter turn of the transform's direction.
template <bool Forward>
TOLVANE_ALWAYS_INLINE void quarterTurn(Float8& xr, Float8& xi) {
    const Float8 r = Forward ? xi : -xi;
    xi = Forward ? -xr : xr;
    xr = r;
}

// x times e^(-+ i pi / 4) (forward / inverse), with h = cos(pi / 4).
template <bool Forward>
TOLVANE_ALWAYS_INLINE void eighthTurn(Float8& xr, Float8& xi, float h) {
    const Float8 r = Forward ? (xr + xi) * h : (xr - xi) * h;
    xi = Forward ? (xi - xr) * h : (xi + xr) * h;
    xr = r;
}

// a, b = a + b, a - b.
TOLVANE_ALWAYS_INLINE void sumDifference(Float8& ar, Float8& ai, Float8& br, Float8& bi) {
    const Float8 dr = ar - br, di = ai - bi;
    ar = ar + br, ai = ai + bi;
    br = dr, bi = di;
}

// The 8-point transform of y[0..7], lane by lane, in natural order in and out (radix 2,
// decimation in frequency).
template <bool Forward>
TOLVANE_ALWAYS_INLINE void transform8(Float8* yr, Float8* yi, float h) {
    for (int n = 0; n < 4; ++n) sumDifference(yr[n], yi[n], yr[n + 4], yi[n + 4]);
    eighthTurn<Forward>(yr[5], yi[5], h);
    quarterTurn<Forward>(yr[6], yi[6]);
    eighthTurn<Forward>(yr[7], yi[7], h);
    quarterTurn<Forward>(yr[7], yi[7]);
    // Two 4-point transforms: y[0..3] gives the even outputs, y[4..7] the odd ones.
    for (int q = 0; q < 8; q += 4) {
        sumDifference(yr[q], yi[q], yr[q + 2], yi[q + 2]);
        sumDifference(yr[q + 1], yi[q + 1], yr[q + 3], yi[q + 3]);
        quarterTurn<Forward>(yr[q + 3], yi[q + 3]);
        sumDifference(yr[q], yi[q], yr[q + 1], yi[q + 1]);
        sumDifference(yr[q + 2], yi[q + 2], yr[q + 3], yi[q + 3]);
    }
    // Now y[0..7] hold outputs 0, 4, 2, 6, 1, 5, 3, 7.
    Float8 r[8], i[8];
    const int order[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    for (int n = 0; n < 8; ++n) r[order[n]] = yr[n], i[order[n]] = yi[n];
    for (int n = 0; n < 8; ++n) yr[n] = r[n], yi[n] = i[n];
}

// Rows become columns: v[j] lane l becomes v[l] lane j.
TOLVANE_ALWAYS_INLINE void transpose8(Float8* v) {
    Float8 t[8], u[8];
    for (int j = 0; j < 8; j += 2) {
        t[j] = __builtin_shufflevector(v[j], v[j + 1], 0, 8, 1, 9, 4, 12, 5, 13);
        t[j + 1] = __builtin_shufflevector(v[j], v[j + 1], 2, 10, 3, 11, 6, 14, 7, 15);
    }
    for (int j = 0; j < 8; j += 4) {
        for (int half = 0; half < 2; ++half) {
            u[j + 2 * half] = __builtin_shufflevector(t[j + half], t[j + 2 + half], 0, 1, 8, 9, 4, 5, 12, 13);
            u[j + 2 * half + 1] = __builtin_shufflevector(t[j + half], t[j + 2 + half], 2, 3, 10, 11, 6, 7, 14, 15);
        }
    }
    for (int j = 0; j < 4; ++j) {
        v[j] = __builtin_shufflevector(u[j], u[j + 4], 0, 1, 2, 3, 8, 9, 10, 11);
        v[j + 4] = __builtin_shufflevector(u[j], u[j + 4], 4, 5, 6, 7, 12, 13, 14, 15);
    }
}

// The transform's input: FFT_SIZE floats each, or (Ring) frames of a stereo ring from frame
// `start` on, each times window[offset].
struct Input {
    const float* re;
    const float* im;
    int64_t start;
    const float* window;
};

// Entries at..at+7 of the input (at a multiple of 8: a ring holds them in a row).
template <bool Ring>
TOLVANE_ALWAYS_INLINE void loadInput(const Input& in, int at, Float8& re, Float8& im) {
    if (Ring) {
        const int64_t i = (in.start + at) & RING_MASK;
        const Float8 w = load8(in.window + at);
        re = load8(in.re + i) * w;
        im = load8(in.im + i) * w;
    } else {
        re = load8(in.re + at);
        im = load8(in.im + at);
    }
}

// Bit reversal with stages 1 to 3. After the reversal, outputs 8q..8q+7 hold inputs r + 256 j in
// bit-reversed order of j (r the 8-bit reversal of q), and three stages make their 8-point
// transform. Eight consecutive r run side by side; lane l's group starts at the 11-bit reversal
// of r plus 256 times the 3-bit reversal of l.
template <bool Forward, bool Ring>
TOLVANE_ALWAYS_INLINE void firstPass(const Input& in, float* outRe, float* outIm,
                                     const uint16_t* reverse, float h) {
    constexpr int REVERSE3[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    for (int r = 0; r < FFT_SIZE / 8; r += 8) {
        Float8 yr[8], yi[8];
        for (int n = 0; n < 8; ++n) loadInput<Ring>(in, r + 256 * n, yr[n], yi[n]);
        transform8<Forward>(yr, yi, h);
        transpose8(yr);
        transpose8(yi);
        const int base = reverse[r];
        for (int l = 0; l < 8; ++l) {
            store8(outRe + base + 256 * REVERSE3[l], yr[l]);
            store8(outIm + base + 256 * REVERSE3[l], yi[l]);
        }
    }
}

// Stages with halves H and 2H in place, in blocks of 4H.
template <int H, bool Forward>
TOLVANE_ALWAYS_INLINE void radix4Pass(float* TOLVANE_RESTRICT re, float* TOLVANE_RESTRICT im,
                                      const float* cos1, const float* sin1, const float* cos2,
                                      const float* sin2) {
    for (int start = 0; start < FFT_SIZE; start += 4 * H) {
        for (int k = 0; k < H; k += 8) {
            float* r = re + start + k;
            float* i = im + start + k;
            Float8 x0r = load8(r), x0i = load8(i);
            Float8 x1r = load8(r + H), x1i = load8(i + H);
            Float8 x2r = load8(r + 2 * H), x2i = load8(i + 2 * H);
            Float8 x3r = load8(r + 3 * H), x3i = load8(i + 3 * H);
            const Float8 c1 = load8(cos1 + k), s1 = load8(sin1 + k);
            twiddle<Forward>(x1r, x1i, c1, s1);
            twiddle<Forward>(x3r, x3i, c1, s1);
            sumDifference(x0r, x0i, x1r, x1i);
            sumDifference(x2r, x2i, x3r, x3i);
            const Float8 c2 = load8(cos2 + k), s2 = load8(sin2 + k);
            twiddle<Forward>(x2r, x2i, c2, s2);
            twiddle<Forward>(x3r, x3i, c2, s2);
            quarterTurn<Forward>(x3r, x3i);
            store8(r, x0r + x2r), store8(i, x0i + x2i);
            store8(r + 2 * H, x0r - x2r), store8(i + 2 * H, x0i - x2i);
            store8(r + H, x1r + x3r), store8(i + H, x1i + x3i);
            store8(r + 3 * H, x1r - x3r), store8(i + 3 * H, x1i - x3i);
        }
    }
}

template <bool Forward, bool Ring>
TOLVANE_ALWAYS_INLINE void transformBody(const Input& in, float* outRe, float* outIm) {
    const FastTables& f = fastTables();
    firstPass<Forward, Ring>(in, outRe, outIm, fftTables().bitReverse, f.rootHalf);
    radix4Pass<8, Forward>(outRe, outIm, f.cos1 + 0, f.sin1 + 0, f.cos2 + 0, f.sin2 + 0);
    radix4Pass<32, Forward>(outRe, outIm, f.cos1 + 8, f.sin1 + 8, f.cos2 + 8, f.sin2 + 8);
    radix4Pass<128, Forward>(outRe, outIm, f.cos1 + 40, f.sin1 + 40, f.cos2 + 40, f.sin2 + 40);
    radix4Pass<512, Forward>(outRe, outIm, f.cos1 + 168, f.sin1 + 168, f.cos2 + 168, f.sin2 + 168);
}

enum class Kind { Forward, Inverse, ForwardFromRing };

TOLVANE_ALWAYS_INLINE void transformKind(const Input& in, float* outRe, float* outIm, Kind kind) {
    if (kind == Kind::Forward) {
        transformBody<true, false>(in, outRe, outIm);
    } else if (kind == Kind::Inverse) {
        transformBody<false, false>(in, outRe, outIm);
    } else {
        transformBody<true, true>(in, outRe, outIm);
    }
}

void transformDefault(const Input& in, float* outRe, float* outIm, Kind kind) {
    transformKind(in, outRe, outIm, kind);
}

#if TOLVANE_HAS_AVX2_PATH
TOLVANE_AVX2_FMA_TARGET void transformAvx2(const Input& in, float* outRe, float* outIm, Kind kind) {
    transformKind(in, outRe, outIm, kind);
}
#endif

void transform(const Input& in, float* outRe, float* outIm, Kind kind) {
#if TOLVANE_HAS_AVX2_PATH
    if (cpuHasAvx2Fma()) {
        transformAvx2(in, outRe, outIm, kind);
        return;
    }
#endif
    transformDefault(in, outRe, outIm, kind);
}

}  // namespace

void fftPrepare() {
    fftTables();
    fastTables();
    cpuHasAvx2Fma();
}

void fftFast(const float* inRe, const float* inIm, float* outRe, float* outIm,
             FftDirection direction) {
    transform({inRe, inIm, 0, nullptr}, outRe, outIm,
              direction == FftDirection::Forward ? Kind::Forward : Kind::Inverse);
}

void fftFastDefaultPath(const float* inRe, const float* inIm, float* outRe, float* outIm,
                        FftDirection direction) {
    transformDefault({inRe, inIm, 0, nullptr}, outRe, outIm,
                     direction == FftDirection::Forward ? Kind::Forward : Kind::Inverse);
}

void fftFastWindowed(const float* left, const float* right, int64_t start, const float* window,
                     float* outRe, float* outIm) {
    transform({left, right, start, window}, outRe, outIm, Kind::ForwardFromRing);
}

}  // namespace tolvane
