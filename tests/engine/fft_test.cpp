// The shared transform tables, the plain transform, and the fast transform against a transform
// in double.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/fft.hpp"

namespace tolvane {
namespace {

struct Signal {
    std::vector<float> re = std::vector<float>(FFT_SIZE);
    std::vector<float> im = std::vector<float>(FFT_SIZE);
};

Signal randomSignal(unsigned seed, float scale) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    Signal s;
    for (int i = 0; i < FFT_SIZE; ++i) {
        s.re[i] = d(rng) * scale;
        s.im[i] = d(rng) * scale;
    }
    return s;
}

Signal filled(const std::function<void(int, float&, float&)>& f) {
    Signal s;
    for (int i = 0; i < FFT_SIZE; ++i) f(i, s.re[i], s.im[i]);
    return s;
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST(FftTables, HoldReversalTrigonometryAndPeriodicHann) {
    const FftTables& t = fftTables();
    EXPECT_EQ(&t, &fftTables());
    EXPECT_EQ(t.bitReverse[0], 0);
    EXPECT_EQ(t.bitReverse[1], 1024);
    EXPECT_EQ(t.bitReverse[2], 512);
    EXPECT_EQ(t.bitReverse[2047], 2047);
    for (int i = 0; i < FFT_SIZE; ++i) ASSERT_EQ(t.bitReverse[t.bitReverse[i]], i);
    EXPECT_EQ(t.cosine[0], 1.0f);
    EXPECT_EQ(t.sine[0], 0.0f);
    EXPECT_EQ(t.sine[512], 1.0f);
    // near a zero the system's cosine may differ from the correctly rounded one in the last bits
    EXPECT_NEAR(t.cosine[512], std::cos(2.0 * M_PI * 512 / 2048), 1e-12);
    EXPECT_EQ(t.window[0], 0.0f);
    EXPECT_EQ(t.window[1024], 1.0f);
    EXPECT_EQ(t.window[512], 0.5f);
    EXPECT_EQ(t.window[1], t.window[2047]);  // periodic, not symmetric over 2048 points
}

TEST(FftPlain, ForwardNegatesTheSine) {
    // e^(+i 2 pi 5 n / N) lands on bin 5 in the forward direction, on bin N - 5 in the inverse.
    const Signal tone = filled([](int n, float& re, float& im) {
        re = static_cast<float>(std::cos(2.0 * M_PI * 5 * n / FFT_SIZE));
        im = static_cast<float>(std::sin(2.0 * M_PI * 5 * n / FFT_SIZE));
    });
    Signal forward = tone, inverse = tone;
    fftPlain(forward.re.data(), forward.im.data(), FftDirection::Forward);
    fftPlain(inverse.re.data(), inverse.im.data(), FftDirection::Inverse);
    EXPECT_NEAR(forward.re[5], 2048.0f, 0.01f);
    EXPECT_NEAR(forward.re[FFT_SIZE - 5], 0.0f, 0.01f);
    EXPECT_NEAR(inverse.re[FFT_SIZE - 5], 2048.0f, 0.01f);
    EXPECT_NEAR(inverse.re[5], 0.0f, 0.01f);
}

TEST(FftPlain, ImpulseAtZeroGivesAFlatSpectrum) {
    Signal s;
    s.re[0] = 1.0f;
    fftPlain(s.re.data(), s.im.data(), FftDirection::Forward);
    for (int k = 0; k < FFT_SIZE; ++k) {
        ASSERT_EQ(s.re[k], 1.0f) << k;
        ASSERT_EQ(s.im[k], 0.0f) << k;
    }
}

TEST(FftPlain, ForwardThenInverseGives2048TimesTheInput) {
    const Signal input = randomSignal(7, 1.0f);
    Signal s = input;
    fftPlain(s.re.data(), s.im.data(), FftDirection::Forward);
    fftPlain(s.re.data(), s.im.data(), FftDirection::Inverse);
    for (int i = 0; i < FFT_SIZE; ++i) {
        ASSERT_NEAR(s.re[i], 2048.0f * input.re[i], 0.02f) << i;
        ASSERT_NEAR(s.im[i], 2048.0f * input.im[i], 0.02f) << i;
    }
}

struct Case {
    std::string name;
    Signal signal;
};

std::vector<Case> cases() {
    const float tiny = std::numeric_limits<float>::denorm_min();
    std::vector<Case> cases;
    for (unsigned seed = 1; seed <= 40; ++seed) {
        cases.push_back({"random" + std::to_string(seed), randomSignal(seed, seed % 2 ? 1.0f : 3e4f)});
    }
    cases.push_back({"zeros", Signal{}});
    cases.push_back({"negative zeros", filled([](int, float& re, float& im) { re = im = -0.0f; })});
    cases.push_back({"mixed zeros", filled([](int i, float& re, float& im) {
                         re = (i % 3) ? -0.0f : 0.0f;
                         im = (i % 5) ? 0.0f : -0.0f;
                     })});
    for (int at : {0, 1, 7, 1024, 2047}) {
        cases.push_back({"impulse" + std::to_string(at), filled([at](int i, float& re, float& im) {
                             re = i == at ? 1.0f : 0.0f;
                             im = i == at ? -0.5f : -0.0f;
                         })});
    }
    cases.push_back({"subnormals", filled([tiny](int i, float& re, float& im) {
                         re = tiny * static_cast<float>(i % 17) * ((i & 1) ? -1.0f : 1.0f);
                         im = std::numeric_limits<float>::min() * 0.25f * static_cast<float>(i % 5);
                     })});
    cases.push_back({"subnormal noise", [] {
                         Signal s = randomSignal(99, 1e-39f);
                         return s;
                     }()});
    return cases;
}

// The transform in double from the same float input: the reference both float forms are held to.
std::vector<std::complex<double>> transformInDouble(const Signal& s, FftDirection direction) {
    std::vector<std::complex<double>> x(FFT_SIZE);
    for (int i = 0; i < FFT_SIZE; ++i) x[i] = {s.re[i], s.im[i]};
    const double sign = direction == FftDirection::Forward ? -1.0 : 1.0;
    for (int i = 1, j = 0; i < FFT_SIZE; ++i) {
        int bit = FFT_SIZE >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(x[i], x[j]);
    }
    for (int size = 2; size <= FFT_SIZE; size *= 2) {
        for (int start = 0; start < FFT_SIZE; start += size) {
            for (int k = 0; k < size / 2; ++k) {
                const std::complex<double> w = std::polar(1.0, sign * 2.0 * M_PI * k / size);
                const std::complex<double> u = x[start + k], v = x[start + k + size / 2] * w;
                x[start + k] = u + v;
                x[start + k + size / 2] = u - v;
            }
        }
    }
    return x;
}

double worstError(const std::vector<std::complex<double>>& reference, const Signal& s) {
    double worst = 0.0;
    for (int k = 0; k < FFT_SIZE; ++k) {
        worst = std::max(worst, std::abs(reference[k] - std::complex<double>(s.re[k], s.im[k])));
    }
    return worst;
}

TEST(FftFast, WithinFloatRoundingOfTheTransformInDoubleOnEveryPath) {
    using Fast = void (*)(const float*, const float*, float*, float*, FftDirection);
    const Fast paths[] = {fftFast, fftFastDefaultPath};
    for (const Case& c : cases()) {
        for (FftDirection direction : {FftDirection::Forward, FftDirection::Inverse}) {
            const std::vector<std::complex<double>> reference = transformInDouble(c.signal, direction);
            double peak = 0.0;
            for (const std::complex<double>& v : reference) peak = std::max(peak, std::abs(v));
            Signal plain = c.signal;
            fftPlain(plain.re.data(), plain.im.data(), direction);
            const double plainError = worstError(reference, plain);
            for (Fast fast : paths) {
                Signal out;
                fast(c.signal.re.data(), c.signal.im.data(), out.re.data(), out.im.data(), direction);
                const double error = worstError(reference, out);
                // About the plain form's own rounding: a few float steps of the largest output.
                EXPECT_LE(error, 1e-6 * peak)
                    << c.name << (direction == FftDirection::Forward ? " forward" : " inverse")
                    << (fast == fftFast ? " (dispatched)" : " (default path)") << ": plain "
                    << plainError;
                if (peak == 0.0) {
                    EXPECT_EQ(error, 0.0) << c.name;
                }
            }
        }
    }
}

TEST(FftFast, WindowedFromARingIsTheTransformOfTheWindowedFrames) {
    std::mt19937 rng(21);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> left(RING), right(RING);
    for (int i = 0; i < RING; ++i) left[i] = d(rng), right[i] = d(rng);
    const float* window = fftTables().window;
    // Frames from the middle of the ring, across its end, and before frame 0 (a note's first
    // frames read the ring's end).
    for (const int64_t start : {int64_t{4096}, int64_t{RING - 1024}, int64_t{-1536}}) {
        Signal framed;
        for (int i = 0; i < FFT_SIZE; ++i) {
            const int64_t at = (start + i) & RING_MASK;
            framed.re[i] = left[at] * window[i];
            framed.im[i] = right[at] * window[i];
        }
        const std::vector<std::complex<double>> reference = transformInDouble(framed, FftDirection::Forward);
        double peak = 0.0;
        for (const std::complex<double>& v : reference) peak = std::max(peak, std::abs(v));
        Signal out;
        fftFastWindowed(left.data(), right.data(), start, window, out.re.data(), out.im.data());
        EXPECT_LE(worstError(reference, out), 1e-6 * peak) << start;
    }
}

TEST(FftFast, LeavesItsInputUntouched) {
    const Signal input = randomSignal(3, 1.0f);
    Signal copy = input, out;
    fftFast(copy.re.data(), copy.im.data(), out.re.data(), out.im.data(), FftDirection::Forward);
    EXPECT_TRUE(sameBits(copy.re, input.re) && sameBits(copy.im, input.im));
}

}  // namespace
}  // namespace tolvane
