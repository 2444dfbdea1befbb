#pragma once
// Level arithmetic of the spectral blend: the power-law blend of two levels in its direct form,
// and the fast forms from exp/log that the frame uses. The fast log and exp are written once
// for a double and for a vector of four doubles (GCC/Clang vector extensions), with the same
// operations in the same order, so both give the same results; they stay within a few units in
// the last place of the library functions.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/simd_paths.hpp"

namespace tolvane {

constexpr double SPECTRAL_POWER = 0.35;  // levels blend in this power
constexpr double MAX_LOUDNESS_GAIN = 4.0;
constexpr double LEVEL_FLOOR = 1e-12;  // a level at or below this is not rescaled
constexpr double ENVELOPE_GUARD = 1e-9;
constexpr double ENVELOPE_WIDTH = 0.06;

// ((1 - s) a^0.35 + s b^0.35)^(1 / 0.35), the direct form. Any thread.
inline double blendLevels(double a, double b, double s) {
    return std::pow((1.0 - s) * std::pow(a, SPECTRAL_POWER) + s * std::pow(b, SPECTRAL_POWER),
                    1.0 / SPECTRAL_POWER);
}

namespace levelmath {

#if defined(__GNUC__)
#define TOLVANE_HAS_VEC4 1
// These helpers are always inlined, so passing vectors by value never crosses a call boundary.
#pragma GCC diagnostic ignored "-Wpsabi"
typedef double Vec4 __attribute__((vector_size(32)));
typedef unsigned long long Bits4 __attribute__((vector_size(32)));
typedef float Float4 __attribute__((vector_size(16)));

TOLVANE_ALWAYS_INLINE Bits4 bitsOf(Vec4 x) { return reinterpret_cast<Bits4>(x); }
TOLVANE_ALWAYS_INLINE Vec4 doubleOf(Bits4 u) { return reinterpret_cast<Vec4>(u); }
TOLVANE_ALWAYS_INLINE Vec4 load(const double* p) {
    Vec4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

TOLVANE_ALWAYS_INLINE Vec4 loadFloats(const float* p) {
    Float4 v;
    std::memcpy(&v, p, sizeof v);
    return __builtin_convertvector(v, Vec4);
}

TOLVANE_ALWAYS_INLINE void store(float* p, Vec4 v) {
    const Float4 f = __builtin_convertvector(v, Float4);
    std::memcpy(p, &f, sizeof f);
}

// m is the lane mask a comparison of Vec4 gives.
template <class M>
TOLVANE_ALWAYS_INLINE Vec4 select(M m, Vec4 a, Vec4 b) {
    return m ? a : b;
}
#else
#define TOLVANE_HAS_VEC4 0
#endif

TOLVANE_ALWAYS_INLINE uint64_t bitsOf(double x) {
    uint64_t u;
    std::memcpy(&u, &x, sizeof u);
    return u;
}

TOLVANE_ALWAYS_INLINE double doubleOf(uint64_t u) {
    double x;
    std::memcpy(&x, &u, sizeof x);
    return x;
}

TOLVANE_ALWAYS_INLINE double select(bool m, double a, double b) { return m ? a : b; }

// v in every lane of T.
template <class T>
TOLVANE_ALWAYS_INLINE T splat(double v) {
    return T{} + v;
}

// Natural logarithm of positive, finite, normal x: the classic fdlibm reduction to
// [sqrt(1/2), sqrt(2)) and its minimax series.
template <class T>
TOLVANE_ALWAYS_INLINE T fastLog(T x) {
    const auto bits = bitsOf(x);
    T k = doubleOf((bits >> 52) | 0x4330000000000000ull) - 4503599627370496.0 - 1023.0;
    T m = doubleOf((bits & 0x000fffffffffffffull) | 0x3ff0000000000000ull);
    const auto high = m > 1.4142135623730951;
    m = select(high, m * 0.5, m);
    k = select(high, k + 1.0, k);
    const T f = m - 1.0;
    const T s = f / (2.0 + f);
    const T z = s * s;
    const T w = z * z;
    const T t1 = w * (3.999999999940941908e-01 +
                      w * (2.222219843214978396e-01 + w * 1.531383769920937332e-01));
    const T t2 = z * (6.666666666666735130e-01 +
                      w * (2.857142874366239149e-01 +
                           w * (1.818357216161805012e-01 + w * 1.479819860511658591e-01)));
    const T r = t2 + t1;
    const T hfsq = 0.5 * f * f;
    return k * 6.93147180369123816490e-01 -
           ((hfsq - (s * (hfsq + r) + k * 1.90821492927058770002e-10)) - f);
}

// e to the power x, x clamped to -700..700: 2^k times a degree-13 series on |r| <= ln2 / 2.
template <class T>
TOLVANE_ALWAYS_INLINE T fastExp(T x) {
    x = select(x < -700.0, splat<T>(-700.0), x);
    x = select(x > 700.0, splat<T>(700.0), x);
    const double shifter = 6755399441055744.0;  // 1.5 * 2^52: rounds to an integer in the low bits
    const T shifted = x * 1.4426950408889634 + shifter;
    const T k = shifted - shifter;
    const T r = (x - k * 6.93147180369123816490e-01) - k * 1.90821492927058770002e-10;
    T p = splat<T>(1.0 / 6227020800.0);
    p = p * r + 1.0 / 479001600.0;
    p = p * r + 1.0 / 39916800.0;
    p = p * r + 1.0 / 3628800.0;
    p = p * r + 1.0 / 362880.0;
    p = p * r + 1.0 / 40320.0;
    p = p * r + 1.0 / 5040.0;
    p = p * r + 1.0 / 720.0;
    p = p * r + 1.0 / 120.0;
    p = p * r + 1.0 / 24.0;
    p = p * r + 1.0 / 6.0;
    p = p * r + 0.5;
    p = p * r + 1.0;
    p = p * r + 1.0;
    return p * doubleOf((bitsOf(shifted) + 1023ull) << 52);
}

// log(x) for x > 0; for x = 0 a finite stand-in that callers mask away.
template <class T>
TOLVANE_ALWAYS_INLINE T logOrZero(T x) {
    return fastLog(select(x > 0.0, x, splat<T>(1.0)));
}

// x where keep holds, else 0.
template <class T, class M>
TOLVANE_ALWAYS_INLINE T keepIf(M keep, T x) {
    return select(keep, x, splat<T>(0.0));
}

}  // namespace levelmath

// a^0.35 from the power P = a^2 of a bin: exp(0.175 log P); 0 stays 0. Any thread.
template <class T>
TOLVANE_ALWAYS_INLINE T blendTermOfPower(T power) {
    using namespace levelmath;
    return keepIf(power > 0.0, fastExp(0.5 * SPECTRAL_POWER * logOrZero(power)));
}

// a^0.35 from a level a; 0 stays 0. Any thread.
template <class T>
TOLVANE_ALWAYS_INLINE T blendTermOfLevel(T level) {
    using namespace levelmath;
    return keepIf(level > 0.0, fastExp(SPECTRAL_POWER * logOrZero(level)));
}

// blendLevels(a, b, s) / used, from the terms a^0.35 and b^0.35 and log(used):
// exp(log(t) / 0.35 - log(used)) with t = (1 - s) a^0.35 + s b^0.35; 0 when t is 0. Any thread.
template <class T>
TOLVANE_ALWAYS_INLINE T blendScale(T termA, T termB, double s, T logUsed) {
    using namespace levelmath;
    const T t = (1.0 - s) * termA + s * termB;
    return keepIf(t > 0.0, fastExp(logOrZero(t) * (1.0 / SPECTRAL_POWER) - logUsed));
}

// blendLevels(a, b, s) through the fast forms, from the powers a^2 and b^2. Any thread.
inline double blendLevelsFromPowers(double powerA, double powerB, double s) {
    return blendScale(blendTermOfPower(powerA), blendTermOfPower(powerB), s, 0.0);
}

}  // namespace tolvane
