// The plain radix-2 transform: the reference the fast form is checked against.
#include <utility>

#include "engine/fft.hpp"

namespace tolvane {

// Transforms FFT_SIZE complex points in place: a bit-reversal reorder, then butterfly passes whose
// block size doubles from 2 to FFT_SIZE. Both directions read the same shared tables and differ
// just in the sign of the sine. Neither scales, so forward then inverse gives the input times
// FFT_SIZE.
void fftPlain(float* re, float* im, FftDirection direction) {
    const FftTables& t = fftTables();
    for (int j = 0; j < FFT_SIZE; ++j) {
        const int r = t.bitReverse[j];
        if (r > j) {
            std::swap(re[j], re[r]);
            std::swap(im[j], im[r]);
        }
    }
    const bool forward = direction == FftDirection::Forward;
    for (int size = 2; size <= FFT_SIZE; size *= 2) {
        const int half = size / 2;
        // Step through the tables for this pass: at size 8 it is 256, so offset 3 reads entry 768,
        // the angle 2 pi * 3 / 8.
        const int stride = FFT_SIZE / size;
        for (int start = 0; start < FFT_SIZE; start += size) {
            for (int offset = 0; offset < half; ++offset) {
                const int even = start + offset;
                const int odd = even + half;
                const double c = t.cosine[offset * stride];
                const float sine = t.sine[offset * stride];
                const double s = forward ? -sine : sine;
                const double tr = c * re[odd] - s * im[odd];
                const double ti = c * im[odd] + s * re[odd];
                const double er = re[even];
                const double ei = im[even];
                re[odd] = static_cast<float>(er - tr);
                im[odd] = static_cast<float>(ei - ti);
                re[even] = static_cast<float>(er + tr);
                im[even] = static_cast<float>(ei + ti);
            }
        }
    }
}

}  // namespace tolvane
