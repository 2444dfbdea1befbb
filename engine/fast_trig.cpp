// Runs of the output stage's fades, with an AVX2 path picked at run time. Both paths do the same
// operations (no fused multiply-add), so they give the same results.
#include "engine/fast_trig.hpp"

#include <cstring>

namespace tolvane {
namespace fasttrig {
namespace {

TOLVANE_ALWAYS_INLINE void quarterBody(const double* x, double* c, double* s, int n) {
    int j = 0;
#if TOLVANE_HAS_VEC4
    for (; j + 4 <= n; j += 4) {
        levelmath::Vec4 vc, vs;
        quarterCosSin(levelmath::load(x + j), vc, vs);
        std::memcpy(c + j, &vc, sizeof vc);
        std::memcpy(s + j, &vs, sizeof vs);
    }
#endif
    for (; j < n; ++j) quarterCosSin(x[j], c[j], s[j]);
}

TOLVANE_ALWAYS_INLINE void grainsBody(double* ages, double step, int n, double* weight,
                                      int64_t* restart) {
#if TOLVANE_HAS_VEC4
    using levelmath::Vec4;
    Vec4 age = levelmath::load(ages);
    for (int j = 0; j < n; ++j) {
        age = age + step;
        const auto wrap = age >= 1.0;
        age = levelmath::select(wrap, age - 1.0, age);
        const Vec4 w = hannOfTurn(age);
        std::memcpy(weight + 4 * j, &w, sizeof w);
        std::memcpy(restart + 4 * j, &wrap, sizeof wrap);
    }
    std::memcpy(ages, &age, sizeof age);
#else
    for (int j = 0; j < n; ++j) {
        for (int g = 0; g < 4; ++g) {
            ages[g] += step;
            restart[4 * j + g] = ages[g] >= 1.0 ? -1 : 0;
            if (restart[4 * j + g] != 0) ages[g] -= 1.0;
            weight[4 * j + g] = hannOfTurn(ages[g]);
        }
    }
#endif
}

void quarterDefault(const double* x, double* c, double* s, int n) { quarterBody(x, c, s, n); }
void grainsDefault(double* ages, double step, int n, double* weight, int64_t* restart) {
    grainsBody(ages, step, n, weight, restart);
}

#if TOLVANE_HAS_AVX2_PATH
TOLVANE_AVX2_TARGET void quarterAvx2(const double* x, double* c, double* s, int n) {
    quarterBody(x, c, s, n);
}
TOLVANE_AVX2_TARGET void grainsAvx2(double* ages, double step, int n, double* weight,
                                    int64_t* restart) {
    grainsBody(ages, step, n, weight, restart);
}
#endif

}  // namespace

void quarterCosSinMany(const double* x, double* c, double* s, int n) {
#if TOLVANE_HAS_AVX2_PATH
    if (cpuHasAvx2()) {
        quarterAvx2(x, c, s, n);
        return;
    }
#endif
    quarterDefault(x, c, s, n);
}

void advanceGrains(double* ages, double step, int n, double* weight, int64_t* restart) {
#if TOLVANE_HAS_AVX2_PATH
    if (cpuHasAvx2()) {
        grainsAvx2(ages, step, n, weight, restart);
        return;
    }
#endif
    grainsDefault(ages, step, n, weight, restart);
}

}  // namespace fasttrig
}  // namespace tolvane
