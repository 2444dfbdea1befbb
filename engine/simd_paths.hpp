#pragma once
// Run-time choice of the AVX2 code paths for the transform, the bin blending and the reading of
// the sources. The default paths run on any x86-64 (and elsewhere); the AVX2 paths are compiled
// per function, never for the whole build.

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define TOLVANE_HAS_AVX2_PATH 1
#define TOLVANE_AVX2_TARGET __attribute__((target("avx2")))
#else
#define TOLVANE_HAS_AVX2_PATH 0
#define TOLVANE_AVX2_TARGET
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

// True when this processor and its operating system run AVX2 code with fused multiply-adds;
// asked once. Any thread.
inline bool cpuRunsAvx2Fma() {
#if TOLVANE_HAS_AVX2_PATH
    static const bool runs = cpuHasAvx2() && __builtin_cpu_supports("fma") != 0;
    return runs;
#else
    return false;
#endif
}

}  // namespace tolvane
