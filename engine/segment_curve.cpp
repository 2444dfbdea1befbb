// Runs of morph amounts along a segment, with an AVX2 path picked at run time. Both paths do
// the same operations as SegmentCurve::amountAt, so they give the same results.
#include "engine/segment_curve.hpp"

#include <cstring>

#include "engine/fourier_levels.hpp"

namespace tolvane {
namespace {

// 0..1 as SegmentCurve::unitClamp, four at a time.
template <class T>
TOLVANE_ALWAYS_INLINE T clampUnit(T value) {
    using levelmath::select;
    using levelmath::splat;
    return select(value > 0.0, select(value < 1.0, value, splat<T>(1.0)), splat<T>(0.0));
}

TOLVANE_ALWAYS_INLINE void amountsBody(const SegmentCurve& curve, double position, double step,
                                       int64_t first, int n, double* out) {
    int j = 0;
#if TOLVANE_HAS_VEC4
    using levelmath::Vec4;
    const Vec4 lanes = {0.0, 1.0, 2.0, 3.0};
    for (; j + 4 <= n; j += 4) {
        const Vec4 at = position + step * (lanes + static_cast<double>(first + j));
        const Vec4 scaled = clampUnit((at - curve.start) / curve.length) * curve.lastPoint;
        std::memcpy(out + j, &scaled, sizeof scaled);
    }
#endif
    for (; j < n; ++j) {
        const double at = position + step * static_cast<double>(first + j);
        out[j] = clampUnit((at - curve.start) / curve.length) * curve.lastPoint;
    }
    for (j = 0; j < n; ++j) out[j] = curve.amountAtScaled(out[j]);
}

void amountsDefault(const SegmentCurve& curve, double position, double step, int64_t first, int n,
                    double* out) {
    amountsBody(curve, position, step, first, n, out);
}

#if TOLVANE_HAS_AVX2_PATH
TOLVANE_AVX2_TARGET void amountsAvx2(const SegmentCurve& curve, double position, double step,
                                     int64_t first, int n, double* out) {
    amountsBody(curve, position, step, first, n, out);
}
#endif

}  // namespace

void SegmentCurve::amountsAt(double position, double step, int64_t first, int n, double* out) const {
    if (!(length > 0.0)) {
        for (int j = 0; j < n; ++j) out[j] = amountAt(position + step * static_cast<double>(first + j));
        return;
    }
#if TOLVANE_HAS_AVX2_PATH
    if (cpuHasAvx2()) {
        amountsAvx2(*this, position, step, first, n, out);
        return;
    }
#endif
    amountsDefault(*this, position, step, first, n, out);
}

}  // namespace tolvane
