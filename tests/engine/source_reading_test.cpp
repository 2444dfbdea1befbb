// The reading of a run of frames: both paths (AVX2 where the processor has it, and the portable
// one) against the windowed sinc summed in double, at the sound's and the loop's edges and at
// steps that widen the kernel; a changing step; the position a run leaves; not-finite samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "engine/engine_constants.hpp"
#include "engine/source_reading.hpp"
#include "tests/support/frequency_levels.hpp"

namespace tolvane {
namespace {

// The kernel as described: a sinc windowed by Kaiser (β 10) over 40 frames either side, widened
// above a step of 1 by the step times up to 1.08, the step counted at most 8, rounded up to the
// next of 16 widenings per octave.
double kernelAt(double distance) {
    const double x = std::fabs(distance);
    if (x >= 40.0) return 0.0;
    const double r = x / 40.0;
    const double sinc = x == 0.0 ? 1.0 : std::sin(M_PI * x) / (M_PI * x);
    return sinc * testing::kaiserBessel(10.0 * std::sqrt(1.0 - r * r)) / testing::kaiserBessel(10.0);
}

double wideningOf(double step) {
    if (step <= 1.0) return 1.0;
    const double s = std::min(step, 8.0);
    return std::exp2(std::ceil(16.0 * std::log2(s * std::min(s, 1.08))) / 16.0);
}

struct Sound {
    std::vector<float> left, right;

    SourceView view(bool mono = false) const {
        SourceView v;
        v.left = left.data();
        v.right = mono ? left.data() : right.data();
        v.frames = static_cast<int64_t>(left.size());
        return v;
    }
};

// Noise and a tone near the top of the band, different in each channel.
Sound testSound(std::size_t frames) {
    Sound s;
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> noise(-0.3f, 0.3f);
    for (std::size_t i = 0; i < frames; ++i) {
        s.left.push_back(static_cast<float>(0.5 * std::sin(0.45 * 2.0 * M_PI * static_cast<double>(i))) + noise(rng));
        s.right.push_back(static_cast<float>(0.5 * std::cos(0.2 * 2.0 * M_PI * static_cast<double>(i))) + noise(rng));
    }
    return s;
}

// One frame as described: the kernel's taps by the edge rules, summed in double.
double expectedAt(const std::vector<float>& x, double position, int64_t from, int64_t to, bool loop, double step) {
    const double w = wideningOf(step);
    double sum = 0.0;
    for (int64_t k = static_cast<int64_t>(std::floor(position - 40.0 * w)) - 1; k <= position + 40.0 * w + 1; ++k) {
        int64_t at = k;
        if (loop && at >= to) at = from + (at - to) % (to - from);
        if (at < 0 || at >= static_cast<int64_t>(x.size())) continue;
        sum += kernelAt((static_cast<double>(k) - position) / w) / w * x[static_cast<std::size_t>(at)];
    }
    return sum;
}

// One frame's move as described: on by the step, back into the loop when it reaches its end.
double advance(double position, int64_t from, int64_t to, bool loop, double step) {
    const double start = static_cast<double>(from), end = static_cast<double>(to);
    if (loop && position >= end) position = start + std::fmod(position - end, end - start);
    if (position < end) position += step;
    if (loop && position >= end) position = start + std::fmod(position - end, end - start);
    return position;
}

struct Ring {
    std::vector<float> left = std::vector<float>(RING, 7.0f), right = std::vector<float>(RING, 7.0f);
};

struct ReadCase {
    const char* name;
    double position;
    int64_t from, to;
    bool loop;
    double step;
    bool mono;
};

const ReadCase READ_CASES[] = {
    {"22050 Hz at 48 kHz from the sound's start", 0.0, 0, 30000, false, 22050.0 / 48000.0, false},
    {"slower, mono", 3.25, 0, 30000, false, 0.3, true},
    {"across the loop's end", 1500.5, 1000, 1600, true, 0.7, false},
    {"a loop shorter than the kernel", 1030.1, 1000, 1030, true, 0.9, false},
    {"a fifth up across the loop's end", 1560.2, 1000, 1600, true, 1.4983, false},
    {"two octaves up to the end of the sound", 29000.3, 0, 30000, false, 4.0, false},
    {"an end inside the sound without loop", 19000.7, 0, 20000, false, 1.2, false},
    {"just above a step of 1", 200.4, 0, 30000, false, 1.03, true},
    {"beyond the widest kernel", 100.0, 0, 30000, true, 12.0, false},
};

// Both paths follow the description within 1e-6 at every frame, and leave the position where
// the steps put it; what lies past a non-looping source's end is silence.
TEST(SourceReading, BothPathsFollowTheKernel) {
    const Sound sound = testSound(30000);
    const int64_t frames = 600, ringFrame = RING - 300;  // the run wraps the ring
    for (const ReadCase& c : READ_CASES) {
        std::vector<double> left(frames, 0.0), right(frames, 0.0);
        double position = c.position;
        const double to = static_cast<double>(c.to);
        for (std::size_t j = 0; j < left.size(); ++j) {
            // a looping reader left past the end comes back into its window first
            if (c.loop && position >= to) position = c.from + std::fmod(position - to, to - c.from);
            if (position < to) {
                left[j] = 0.5 * expectedAt(sound.left, position, c.from, c.to, c.loop, c.step);
                right[j] = c.mono ? left[j] : 0.5 * expectedAt(sound.right, position, c.from, c.to, c.loop, c.step);
            }
            position = advance(position, c.from, c.to, c.loop, c.step);
        }
        for (const bool portable : {false, true}) {
            Ring ring;
            const SourceView view = sound.view(c.mono);
            float* l = ring.left.data();
            float* r = ring.right.data();
            const double end = portable
                ? readSourcePortable(view, c.position, c.from, c.to, c.loop, c.step, 0.5, l, r, ringFrame, frames)
                : readSource(view, c.position, c.from, c.to, c.loop, c.step, 0.5, l, r, ringFrame, frames);
            EXPECT_EQ(end, position) << c.name;
            for (std::size_t j = 0; j < left.size(); ++j) {
                const std::size_t at = static_cast<std::size_t>((ringFrame + static_cast<int64_t>(j)) & RING_MASK);
                const char* path = portable ? " portable" : "";
                ASSERT_NEAR(ring.left[at], left[j], 1e-6) << c.name << path << " frame " << j;
                ASSERT_NEAR(ring.right[at], right[j], 1e-6) << c.name << path << " frame " << j;
            }
        }
    }
}

// On whole frames at a step of 1 the kernel is the sample itself.
TEST(SourceReading, StepOneOnWholeFramesCopiesTheSamples) {
    const Sound sound = testSound(5000);
    Ring ring;
    readSource(sound.view(), 30.0, 0, 5000, false, 1.0, 1.0, ring.left.data(), ring.right.data(), 0, 4000);
    for (std::size_t j = 0; j < 4000; ++j) {
        ASSERT_EQ(ring.left[j], sound.left[30 + j]) << j;
        ASSERT_EQ(ring.right[j], sound.right[30 + j]) << j;
    }
}

// A step that changes from frame to frame (a glide, a bend): with no change it reads as the
// constant step, bit for bit; a glide reads each frame as a one-frame run at that frame's step.
TEST(SourceReading, ChangingStepIsTheStepOfEachFrame) {
    const Sound sound = testSound(30000);
    const SourceView view = sound.view();
    const int64_t frames = 800;
    for (const bool loop : {false, true}) {
        Ring constant, unchanged;
        const double a = readSource(view, 100.3, 0, 1200, loop, 0.83, 0.7, constant.left.data(),
                                    constant.right.data(), 5, frames);
        const double b = readSource(view, 100.3, 0, 1200, loop, 0.83, 0.0, 0.7, unchanged.left.data(),
                                    unchanged.right.data(), 5, frames);
        EXPECT_EQ(a, b);
        EXPECT_EQ(constant.left, unchanged.left);
        EXPECT_EQ(constant.right, unchanged.right);

        // an octave and a half up over the run: narrow and widened kernels both
        const double first = 0.6, change = 1.2 / frames;
        Ring glided, oneByOne;
        const double position = readSource(view, 100.3, 0, 1200, loop, first, change, 0.7, glided.left.data(),
                                           glided.right.data(), 5, frames);
        double place = 100.3;
        for (int64_t j = 0; j < frames; ++j)
            place = readSource(view, place, 0, 1200, loop, first + static_cast<double>(j) * change, 0.7,
                               oneByOne.left.data(), oneByOne.right.data(), 5 + j, 1);
        EXPECT_EQ(position, place);
        EXPECT_EQ(glided.left, oneByOne.left) << "loop " << loop;
        EXPECT_EQ(glided.right, oneByOne.right) << "loop " << loop;
    }
}

// Not-a-number and infinite samples read as 0 on both paths and at every kind of step: the ring
// holds what the same sound with zeros in their place gives, bit for bit.
TEST(SourceReading, NotFiniteSamplesReadAsSilence) {
    Sound broken = testSound(8000);
    Sound mended = broken;
    const std::size_t bad[] = {0, 1, 2000, 2001, 4000, 7999};
    const float values[] = {NAN, INFINITY, -INFINITY, NAN, INFINITY, NAN};
    for (std::size_t i = 0; i < 6; ++i) {
        broken.left[bad[i]] = values[i];
        broken.right[bad[i]] = values[(i + 1) % 6];
        mended.left[bad[i]] = 0.0f;
        mended.right[bad[i]] = 0.0f;
    }
    for (const double step : {1.0, 0.459375, 1.7}) {
        for (const bool portable : {false, true}) {
            Ring a, b;
            const auto read = [&](const Sound& s, Ring& r) {
                float* left = r.left.data();
                float* right = r.right.data();
                return portable ? readSourcePortable(s.view(), 0.0, 0, 8000, true, step, 1.0, left, right, 0, 9000)
                                : readSource(s.view(), 0.0, 0, 8000, true, step, 1.0, left, right, 0, 9000);
            };
            EXPECT_EQ(read(broken, a), read(mended, b));
            EXPECT_EQ(a.left, b.left) << "step " << step << (portable ? " portable" : "");
            EXPECT_EQ(a.right, b.right) << "step " << step << (portable ? " portable" : "");
        }
    }
}

}  // namespace
}  // namespace tolvane
