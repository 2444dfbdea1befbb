#pragma once
// Sine and cosine for the output stage's fades: Taylor series in double, on arguments reduced
// so that the series is exact to a few units in the last place (within 1e-15 of the library
// functions). Written once for a double and for a vector of four doubles, with the same
// operations in the same order, so both give the same results.
#include <cstdint>

#include "engine/fourier_levels.hpp"

namespace tolvane {
namespace fasttrig {

constexpr double HALF_PI = 1.57079632679489661923;

// sin(z) for |z| <= pi/2: the series through z^21 (the next term is below 1.3e-18).
template <class T>
TOLVANE_ALWAYS_INLINE T sinSeries(T z) {
    const T z2 = z * z;
    T p = levelmath::splat<T>(1.0 / 51090942171709440000.0);  // 1/21!
    p = p * z2 - 1.0 / 121645100408832000.0;                   // 1/19!
    p = p * z2 + 1.0 / 355687428096000.0;                      // 1/17!
    p = p * z2 - 1.0 / 1307674368000.0;                        // 1/15!
    p = p * z2 + 1.0 / 6227020800.0;                           // 1/13!
    p = p * z2 - 1.0 / 39916800.0;                             // 1/11!
    p = p * z2 + 1.0 / 362880.0;                               // 1/9!
    p = p * z2 - 1.0 / 5040.0;                                 // 1/7!
    p = p * z2 + 1.0 / 120.0;                                  // 1/5!
    p = p * z2 - 1.0 / 6.0;                                    // 1/3!
    return z + z * z2 * p;
}

// cos(z) for |z| <= pi/4: the series through z^18 (the next term is below 1e-20).
template <class T>
TOLVANE_ALWAYS_INLINE T cosSeries(T z) {
    const T z2 = z * z;
    T p = levelmath::splat<T>(-1.0 / 6402373705728000.0);  // 1/18!
    p = p * z2 + 1.0 / 20922789888000.0;                    // 1/16!
    p = p * z2 - 1.0 / 87178291200.0;                       // 1/14!
    p = p * z2 + 1.0 / 479001600.0;                         // 1/12!
    p = p * z2 - 1.0 / 3628800.0;                           // 1/10!
    p = p * z2 + 1.0 / 40320.0;                             // 1/8!
    p = p * z2 - 1.0 / 720.0;                               // 1/6!
    p = p * z2 + 1.0 / 24.0;                                // 1/4!
    return 1.0 - z2 * (0.5 - z2 * p);
}

// cos(x pi / 2) and sin(x pi / 2) for x in 0..1; exactly 1 and 0 at x = 0, 0 and 1 at x = 1.
// Any thread.
template <class T>
TOLVANE_ALWAYS_INLINE void quarterCosSin(T x, T& c, T& s) {
    using levelmath::select;
    const auto low = x <= 0.5;
    const T z = select(low, x, 1.0 - x) * HALF_PI;  // 1 - x is exact for x above 0.5
    const T near = cosSeries(z);
    const T far = sinSeries(z);
    c = select(low, near, far);
    s = select(low, far, near);
}

// 0.5 - 0.5 cos(2 pi t) for t in [0, 1): cos(2 pi t) = -sin(2 pi (1/4 - |t - 1/2|)). Any thread.
template <class T>
TOLVANE_ALWAYS_INLINE T hannOfTurn(T t) {
    const T d = t - 0.5;
    const T z = (0.25 - levelmath::select(d < 0.0, -d, d)) * (4.0 * HALF_PI);
    return 0.5 + 0.5 * sinSeries(z);
}

// c[j], s[j] = quarterCosSin(x[j]) for j below n, four at a time where the processor can.
// Any thread.
void quarterCosSinMany(const double* x, double* c, double* s, int n);

// Moves four grains on by n frames: each frame every age grows by `step` and, on reaching 1,
// drops by 1 (then restart[4 j + g] is nonzero); weight[4 j + g] = hannOfTurn of grain g's age
// after frame j. `ages` holds the four ages, in [0, 1), and is updated. Any thread.
void advanceGrains(double* ages, double step, int n, double* weight, int64_t* restart);

}  // namespace fasttrig
}  // namespace tolvane
