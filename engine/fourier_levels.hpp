#pragma once
// Level arithmetic of the spectral blend: the power-law blend of two levels in its direct form,
// and the forms the frame uses, on lanes of eight floats: a fast log and exp (a few units in the
// last place of a float), the blend written as the scale that takes the bin in use to the
// blended level. Also the lanes of four doubles the output stage's helpers are written in.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/simd_paths.hpp"

namespace tolvane {

constexpr double SPECTRAL_POWER = 0.35;  // levels blend in this power
constexpr double MAX_LOUDNESS_GAIN = 4.0;
constexpr double LEVEL_FLOOR = 1e-12;  // a level at or below this is not rescaled
constexpr double ENVELOPE_GUARD = 1e-9;
// The Vocoder divides by the second sound's envelope, but never by less than this share of the
// frame's largest value of it: where that sound is all but empty (above the band of a source
// read at a lower rate) its own faint fine structure is not raised to the first sound's envelope.
constexpr double RELATIVE_ENVELOPE_GUARD = 1e-3;
constexpr double ENVELOPE_WIDTH = 0.06;

// ((1 - s) a^0.35 + s b^0.35)^(1 / 0.35), the direct form. Any thread.
inline double blendLevels(double a, double b, double s) {
    return std::pow((1.0 - s) * std::pow(a, SPECTRAL_POWER) + s * std::pow(b, SPECTRAL_POWER),
                    1.0 / SPECTRAL_POWER);
}

namespace levelmath {

// Four doubles, for the output stage's helpers.
#define TOLVANE_HAS_VEC4 1
typedef double Vec4 __attribute__((vector_size(32)));

TOLVANE_ALWAYS_INLINE Vec4 load(const double* p) {
    Vec4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// m is the lane mask a comparison of Vec4 gives.
template <class M>
TOLVANE_ALWAYS_INLINE Vec4 select(M m, Vec4 a, Vec4 b) {
    return m ? a : b;
}

TOLVANE_ALWAYS_INLINE double select(bool m, double a, double b) { return m ? a : b; }

// v in every lane of T.
template <class T>
TOLVANE_ALWAYS_INLINE T splat(double v) {
    return T{} + v;
}

// x where keep holds, else 0.
TOLVANE_ALWAYS_INLINE Float8 keepIf(Mask8 keep, Float8 x) {
    return reinterpret_cast<Float8>(reinterpret_cast<Mask8>(x) & keep);
}

// Natural logarithm of finite x > 0, subnormals included when Subnormal: the exponent, and the mantissa
// reduced to [sqrt(1/2), sqrt(2)) in the classic single-precision series, its powers paired
// (Estrin's scheme) for a short chain of dependent steps. log(1) is exactly 0; x = 0 gives a
// finite stand-in that callers mask away.
template <bool Subnormal>
TOLVANE_ALWAYS_INLINE Float8 logLanes(Float8 x) {
    Mask8 tiny{};
    if (Subnormal) {
        tiny = x < 1.17549435e-38f;  // below the smallest normal float
        x = tiny ? x * 8388608.0f : x;  // times 2^23
    }
    const Mask8 bits = reinterpret_cast<Mask8>(x);
    Float8 e = __builtin_convertvector((bits >> 23) - 126, Float8);
    if (Subnormal) e = tiny ? e - 23.0f : e;
    Float8 m = reinterpret_cast<Float8>((bits & 0x007fffff) | 0x3f000000);  // in [0.5, 1)
    const Mask8 low = m < 0.707106781186547524f;
    e = low ? e - 1.0f : e;
    m = low ? m + m - 1.0f : m - 1.0f;
    const Float8 z = m * m, z2 = z * z;
    const Float8 p01 = 3.3333331174e-1f - 2.4999993993e-1f * m;
    const Float8 p23 = 2.0000714765e-1f - 1.6668057665e-1f * m;
    const Float8 p45 = 1.4249322787e-1f - 1.2420140846e-1f * m;
    const Float8 p67 = 1.1676998740e-1f - 1.1514610310e-1f * m;
    const Float8 low4 = p01 + p23 * z;
    const Float8 high4 = p45 + p67 * z + 7.0376836292e-2f * z2;
    const Float8 y = (low4 + high4 * z2) * (m * z);
    return (m - 0.5f * z) + (y - 2.12194440e-4f * e) + 0.693359375f * e;
}

// e to the power x, x clamped to -87.3..88 (so the result is a normal float): 2^n times the
// classic single-precision series on |r| <= ln 2 / 2, its powers paired as in logLanes. exp(0)
// is exactly 1.
TOLVANE_ALWAYS_INLINE Float8 expLanes(Float8 x) {
    x = x > -87.3f ? x : splat8(-87.3f);  // the forms of a maximum and a minimum instruction
    x = x < 88.0f ? x : splat8(88.0f);
    const float shifter = 12582912.0f;  // 1.5 * 2^23: rounds to an integer in the low bits
    const Float8 shifted = x * 1.44269504088896341f + shifter;
    const Float8 n = shifted - shifter;
    const Float8 r = (x - n * 0.693359375f) + n * 2.12194440e-4f;
    const Float8 z = r * r;
    const Float8 p01 = 5.0000001201e-1f + 1.6666665459e-1f * r;
    const Float8 p23 = 4.1665795894e-2f + 8.3334519073e-3f * r;
    const Float8 p45 = 1.3981999507e-3f + 1.9875691500e-4f * r;
    const Float8 p = p01 + (p23 + p45 * z) * z;
    const Mask8 k = reinterpret_cast<Mask8>(shifted) - reinterpret_cast<Mask8>(splat8(shifter));
    return ((p * z + r) + 1.0f) * reinterpret_cast<Float8>((k + 127) << 23);
}

// (x / u)^0.175, the ratio of two levels to the power 0.35 from their powers x >= 0 and u > 0,
// times e^extraLog, where `keep` holds and x > 0, else 0.
TOLVANE_ALWAYS_INLINE Float8 ratioTerm(Float8 x, Float8 u, Float8 extraLog, Mask8 keep) {
    const Float8 q = x / u;
    return keepIf(keep & (q > 0.0f), expLanes(static_cast<float>(0.5 * SPECTRAL_POWER) * logLanes<true>(q) + extraLog));
}

// y^(1 / 0.35) where `keep` holds and y > 0, else 0: the blend's result over the bin in use,
// from the sum of its terms over the used one's.
TOLVANE_ALWAYS_INLINE Float8 blendScale(Float8 y, Mask8 keep) {
    return keepIf(keep & (y > 0.0f), expLanes(static_cast<float>(1.0 / SPECTRAL_POWER) * logLanes<false>(y)));
}


}  // namespace levelmath

}  // namespace tolvane
