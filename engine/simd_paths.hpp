#pragma once
// Run-time choice of the AVX2 code paths for the transform, the bin blending and the reading of
// the sources, and the lanes of eight floats the first two are written in. The default paths run
// on any x86-64 (and elsewhere); the AVX2 paths are compiled per function, never for the whole
// build.
#include <cstdint>
#include <cstring>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define TOLVANE_HAS_AVX2_PATH 1
#define TOLVANE_AVX2_TARGET __attribute__((target("avx2")))
#define TOLVANE_AVX2_FMA_TARGET __attribute__((target("avx2,fma")))
#else
#define TOLVANE_HAS_AVX2_PATH 0
#define TOLVANE_AVX2_TARGET
#define TOLVANE_AVX2_FMA_TARGET
#endif

#if defined(__GNUC__)
#define TOLVANE_ALWAYS_INLINE inline __attribute__((always_inline))
#define TOLVANE_RESTRICT __restrict__
#else
#define TOLVANE_ALWAYS_INLINE inline
#define TOLVANE_RESTRICT
#endif

namespace tolvane {

// True when this processor and its operating system run AVX2 code; asked once. Any thread.
inline bool cpuHasAvx2() {
#if TOLVANE_HAS_AVX2_PATH
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
#else
    return false;
#endif
}

// True when this processor runs the AVX2 paths that also fuse multiply-adds; asked once. Any
// thread.
inline bool cpuHasAvx2Fma() {
#if TOLVANE_HAS_AVX2_PATH
    static const bool has = cpuHasAvx2() && __builtin_cpu_supports("fma") != 0;
    return has;
#else
    return false;
#endif
}

#if defined(__GNUC__)
// Eight floats (GCC/Clang vector extensions): one AVX register on the AVX2 paths, two SSE
// registers on the default ones. Passed by value only inside always-inlined helpers.
#pragma GCC diagnostic ignored "-Wpsabi"
typedef float Float8 __attribute__((vector_size(32)));
typedef int32_t Mask8 __attribute__((vector_size(32)));  // lanes of a comparison: -1 or 0

TOLVANE_ALWAYS_INLINE Float8 load8(const float* p) {
    Float8 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

TOLVANE_ALWAYS_INLINE void store8(float* p, Float8 v) { std::memcpy(p, &v, sizeof v); }

TOLVANE_ALWAYS_INLINE Float8 splat8(float v) { return Float8{} + v; }

// The lanes in reverse order.
TOLVANE_ALWAYS_INLINE Float8 reversed8(Float8 v) {
    return __builtin_shufflevector(v, v, 7, 6, 5, 4, 3, 2, 1, 0);
}

// a where m is set, else b.
TOLVANE_ALWAYS_INLINE Float8 select8(Mask8 m, Float8 a, Float8 b) { return m ? a : b; }
#else
#error "the engine's vector paths need GCC or Clang vector extensions"
#endif

}  // namespace tolvane
