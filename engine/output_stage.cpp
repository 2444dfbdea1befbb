// The output stage: crossfade and type outputs, mix, width, envelope, limiter and meters.
#include <algorithm>
#include <array>
#include <cmath>

#include "engine/fast_trig.hpp"
#include "engine/morph_engine.hpp"

namespace tolvane {

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double GRAIN_SECONDS = 0.09;
constexpr double GRAIN_LOOKBACK_SECONDS = 0.03;
constexpr double RHYTHM_FADE_SECONDS = 0.003;
constexpr double RELEASE_SHAPE = -5.0;
constexpr double SILENT_LEVEL = 0.0001;
constexpr double LIMITER_CEILING = 0.98;
constexpr double LIMITER_RECOVERY = 0.0002;
constexpr double METER_FALL = 0.9995;
constexpr double REPORT_DECAY = 0.6;

// The order in which the sixteen sixteenths of a bar switch to the second sound.
constexpr std::array<int, 16> RHYTHM_ORDER = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};

// Rank of each sixteenth: (its place in RHYTHM_ORDER + 0.5) / 16.
constexpr std::array<double, 16> makeRhythmRank() {
    std::array<double, 16> rank{};
    for (int place = 0; place < 16; ++place)
        rank[static_cast<std::size_t>(RHYTHM_ORDER[static_cast<std::size_t>(place)])] = (place + 0.5) / 16.0;
    return rank;
}
constexpr std::array<double, 16> RHYTHM_RANK = makeRhythmRank();

}  // namespace

double MorphEngine::nextRandom() {
    uint32_t x = random_;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    random_ = x;
    return static_cast<double>(x) / 4294967296.0;
}

// Everything a span's frames share, fixed at the start of the span.
struct RenderSpan {
    double attackStep;
    double releaseFactor;
    double outputGain;
    double mix;
    double width;
    double grainStep;
    double lookBackSpan;
    double sixteenth;
    double rhythmStep;
    double total;
    bool releasing;
};

namespace {

// Output frames rendered between two look-ahead fills: a chunk, the look-ahead and the grains'
// look-back (here at 192 kHz) must fit in a ring, so no frame is overwritten before it is read.
constexpr uint32_t RENDER_CHUNK = 1024;
static_assert(RENDER_CHUNK + FFT_SIZE + 1 + 192000 * GRAIN_LOOKBACK_SECONDS < RING, "the rings hold a chunk");
constexpr uint32_t FADE_BLOCK = 64;  // frames whose fades and grain weights are worked out together
constexpr std::size_t GRAIN_COUNT = 4;

// The voice's per-frame chain after the type output: mix, width, envelope, gain, limiter and
// meters, held in locals for a run and stored back after it.
struct FrameTail {
    double level, limiterGain, meterLeft, meterRight;
    double velocityGain;

    // Writes one frame; true when the release has ended with it.
    TOLVANE_ALWAYS_INLINE bool finish(const RenderSpan& span, double crossL,
                                      double crossR, double typeL, double typeR, float& outLeft,
                                      float& outRight) {
        level = span.releasing ? level * span.releaseFactor : std::min(1.0, level + span.attackStep);
        const double outL = crossL * (1.0 - span.mix) + typeL * span.mix;
        const double outR = crossR * (1.0 - span.mix) + typeR * span.mix;
        const double mid = (outL + outR) / 2.0;
        const double side = (outL - outR) / 2.0 * span.width;
        const double gain = velocityGain * level * span.outputGain;
        double L = (mid + side) * gain;
        double R = (mid - side) * gain;

        const double peak = std::max(std::fabs(L), std::fabs(R));
        if (std::isfinite(peak)) {
            // recover first, then hold the ceiling, so no frame ever passes it
            limiterGain += (1.0 - limiterGain) * LIMITER_RECOVERY;
            if (limiterGain * peak > LIMITER_CEILING) limiterGain = LIMITER_CEILING / peak;
            L *= limiterGain;
            R *= limiterGain;
        } else {
            // A value out of range (a broken sample or setting) must not reach the host.
            L = 0.0;
            R = 0.0;
        }
        outLeft = static_cast<float>(L);
        outRight = static_cast<float>(R);
        meterLeft = std::max(meterLeft * METER_FALL, std::fabs(L));
        meterRight = std::max(meterRight * METER_FALL, std::fabs(R));
        return span.releasing && level < SILENT_LEVEL;
    }
};

// The sixteenth of the bar that output frame f falls in: floor(f / sixteenth) modulo 16.
TOLVANE_ALWAYS_INLINE int rhythmStepOf(int64_t f, double sixteenth) {
    const double steps = static_cast<double>(f) / sixteenth;
    if (steps >= 0.0 && steps < 4611686018427387904.0) {  // 2^62: exact as an integer
        return static_cast<int>(static_cast<int64_t>(steps) & 15);
    }
    const double stepValue = std::fmod(std::floor(steps), 16.0);
    return (stepValue >= 0.0 && stepValue < 16.0) ? static_cast<int>(stepValue) : 0;
}

}  // namespace

// Per-frame values worked out for a block of frames ahead of the frame loop, so that their
// arithmetic runs four frames at a time.
struct FadeBlock {
    double amount[FADE_BLOCK];
    double fadeOut[FADE_BLOCK];
    double fadeIn[FADE_BLOCK];
};

struct GrainBlock {
    double weight[GRAIN_COUNT * FADE_BLOCK];  // grain g's weight at frame j at GRAIN_COUNT * j + g
    int64_t restart[GRAIN_COUNT * FADE_BLOCK];  // nonzero where grain g restarts at frame j
};

template <int32_t Type>
uint32_t MorphEngine::renderRun(float* left, float* right, uint32_t at, uint32_t count,
                                const SegmentRun& run, const RenderSpan& span) {
    const SegmentCurve curve = curveOf(run.segment);
    const float* firstL = ringLeft(run.segment);
    const float* firstR = ringRight(run.segment);
    const float* secondL = ringLeft(run.segment + 1);
    const float* secondR = ringRight(run.segment + 1);
    float* overlapL = overlapLeft_.data();
    float* overlapR = overlapRight_.data();
    FrameTail tail{level_, limiterGain_, meterLeft_, meterRight_, velocityGain_};
    double rhythmShare = rhythmShare_;

    FadeBlock fades;
    GrainBlock grains;
    // Where each grain reads: its role's rings and its look-back.
    struct GrainTap {
        const float* left;
        const float* right;
        int64_t lookBack;
    };
    const auto tapOf = [&](const Grain& grain) {
        const int slot = run.segment + grain.role;
        return GrainTap{ringLeft(slot), ringRight(slot), grain.lookBack};
    };
    GrainTap taps[GRAIN_COUNT];
    for (std::size_t g = 0; g < GRAIN_COUNT; ++g) taps[g] = tapOf(grains_[g]);
    const bool resting = run.step == 0.0 && !run.free;
    if (resting) {
        std::fill(fades.amount, fades.amount + FADE_BLOCK, curve.amountAt(run.position));
        fasttrig::quarterCosSinMany(fades.amount, fades.fadeOut, fades.fadeIn, FADE_BLOCK);
    }
    const int64_t first = outFrame_;
    uint32_t done = 0;
    bool stopped = false;
    while (done < count && !stopped) {
        const uint32_t n = std::min(count - done, FADE_BLOCK);
        if (run.free) {
            freeAmounts(curve, first + done, n, fades.amount);
            fasttrig::quarterCosSinMany(fades.amount, fades.fadeOut, fades.fadeIn, static_cast<int>(n));
        } else if (!resting) {
            curve.amountsAt(run.position, run.step, done, static_cast<int>(n), fades.amount);
            fasttrig::quarterCosSinMany(fades.amount, fades.fadeOut, fades.fadeIn, static_cast<int>(n));
        }
        double agesBefore[GRAIN_COUNT];
        if constexpr (Type == Granular) {
            double ages[GRAIN_COUNT];
            // Ages stay in [0, 1) when they start there and a step is below 1 (any rate above
            // 11.2 Hz); otherwise the weights take the plain formula.
            bool unusual = !(span.grainStep >= 0.0 && span.grainStep < 1.0);
            for (std::size_t g = 0; g < GRAIN_COUNT; ++g) {
                ages[g] = agesBefore[g] = grains_[g].age;
                unusual |= !(ages[g] >= 0.0 && ages[g] < 1.0);
            }
            if (!unusual) {
                fasttrig::advanceGrains(ages, span.grainStep, static_cast<int>(n), grains.weight, grains.restart);
            } else {
                for (uint32_t j = 0; j < n; ++j) {
                    for (std::size_t g = 0; g < GRAIN_COUNT; ++g) {
                        ages[g] += span.grainStep;
                        grains.restart[GRAIN_COUNT * j + g] = ages[g] >= 1.0 ? -1 : 0;
                        if (ages[g] >= 1.0) ages[g] -= 1.0;
                        grains.weight[GRAIN_COUNT * j + g] = 0.5 - 0.5 * std::cos(2.0 * PI * ages[g]);
                    }
                }
            }
            for (std::size_t g = 0; g < GRAIN_COUNT; ++g) grains_[g].age = ages[g];
        }

        uint32_t j = 0;
        for (; j < n && !stopped; ++j) {
            const int64_t f = first + done + j;
            const double amount = fades.amount[j];
            const double fadeOut = fades.fadeOut[j], fadeIn = fades.fadeIn[j];
            const std::size_t i = static_cast<std::size_t>(f & RING_MASK);
            const double aL = firstL[i], aR = firstR[i], bL = secondL[i], bR = secondR[i];
            const double crossL = aL * fadeOut + bL * fadeIn;
            const double crossR = aR * fadeOut + bR * fadeIn;

            double typeL = crossL, typeR = crossR;
            if constexpr (Type == Spectral) {
                typeL = overlapL[i];
                typeR = overlapR[i];
            } else if constexpr (Type == Rhythmic) {
                const int step = rhythmStepOf(f, span.sixteenth);
                const double target = RHYTHM_RANK[static_cast<std::size_t>(step)] < amount ? 1.0 : 0.0;
                rhythmShare += std::clamp(target - rhythmShare, -span.rhythmStep, span.rhythmStep);
                typeL = bL * rhythmShare + aL * (1.0 - rhythmShare);
                typeR = bR * rhythmShare + aR * (1.0 - rhythmShare);
            } else if constexpr (Type == Granular) {
                const double mixed = 4.0 * amount * (1.0 - amount);
                typeL = 0.0;
                typeR = 0.0;
                for (std::size_t g = 0; g < GRAIN_COUNT; ++g) {
                    if (grains.restart[GRAIN_COUNT * j + g] != 0) {
                        Grain& grain = grains_[g];
                        grain.role = nextRandom() < amount ? 1 : 0;
                        grain.lookBack = static_cast<int32_t>(std::floor(nextRandom() * span.lookBackSpan * mixed * mixed));
                        taps[g] = tapOf(grain);
                    }
                    const std::size_t back = static_cast<std::size_t>((f - taps[g].lookBack) & RING_MASK);
                    const double weight = grains.weight[GRAIN_COUNT * j + g];
                    typeL += taps[g].left[back] * weight;
                    typeR += taps[g].right[back] * weight;
                }
                const double grainGain = 0.5 + 0.32 * mixed;
                typeL *= grainGain;
                typeR *= grainGain;
            }
            overlapL[i] = 0.0f;
            overlapR[i] = 0.0f;
            stopped = tail.finish(span, crossL, crossR, typeL, typeR, left[at + done + j], right[at + done + j]);
        }
        if constexpr (Type == Granular) {
            if (j < n) {  // the voice stopped inside the block: the ages as after its last frame
                for (std::size_t g = 0; g < GRAIN_COUNT; ++g) {
                    double age = agesBefore[g];
                    for (uint32_t k = 0; k < j; ++k) {
                        age += span.grainStep;
                        if (age >= 1.0) age -= 1.0;
                    }
                    grains_[g].age = age;
                }
            }
        }
        nowAmount_ = fades.amount[j - 1];
        done += j;
    }

    level_ = tail.level;
    limiterGain_ = tail.limiterGain;
    meterLeft_ = tail.meterLeft;
    meterRight_ = tail.meterRight;
    rhythmShare_ = rhythmShare;
    if (run.free) {
        freeMorph_ = freeMorphAt_[static_cast<std::size_t>((first + done - 1) & RING_MASK)];
        nowPosition_ = freePlace(freeMorph_) / span.total;
    } else {
        nowPosition_ = (run.position + run.step * static_cast<double>(done - 1)) / span.total;
    }
    nowSegment_ = run.segment;
    outFrame_ = first + done;
    if (stopped) {
        playing_ = false;
        level_ = 0.0;
    }
    return done;
}

void MorphEngine::render(float* left, float* right, uint32_t from, uint32_t to) {
    if (!loaded_ || !playing_) {
        std::fill(left + from, left + to, 0.0f);
        std::fill(right + from, right + to, 0.0f);
        return;
    }

    // Span set-up.
    const auto& params = settings_.params;
    if (!freeTiming()) {
        // The smoothed Morph follows the control here too, ready for a switch to free timing;
        // in free timing the generator smooths it frame by frame.
        const double target = morphTarget();
        const double kept = std::pow(1.0 - morphStep_, static_cast<double>(to - from));
        freeMorph_ = target + (freeMorph_ - target) * kept;
        if (!std::isfinite(freeMorph_) || std::fabs(target - freeMorph_) < 1e-9) freeMorph_ = target;
    }
    RenderSpan span;
    span.attackStep = 1.0 / std::max(1.0, params[ParamAttack] / 1000.0 * rate_);
    span.releaseFactor = std::exp(RELEASE_SHAPE / std::max(1.0, params[ParamRelease] / 1000.0 * rate_));
    span.outputGain = std::pow(10.0, params[ParamOutputLevel] / 20.0);
    span.mix = params[ParamMix];
    span.width = params[ParamWidth];
    span.grainStep = 1.0 / (rate_ * GRAIN_SECONDS);
    span.lookBackSpan = rate_ * GRAIN_LOOKBACK_SECONDS;
    span.sixteenth = 60.0 * rate_ / tempo_ / 4.0;
    span.rhythmStep = 1.0 / (rate_ * RHYTHM_FADE_SECONDS);
    span.total = static_cast<double>(total_);
    span.releasing = releasing_;

    uint32_t frame = from;
    while (frame < to) {
        const uint32_t chunkEnd = frame + std::min(to - frame, RENDER_CHUNK);
        // Every frame up to FFT_SIZE past the chunk's last output frame is generated first.
        generateTo(outFrame_ + (chunkEnd - frame) + FFT_SIZE);
        while (frame < chunkEnd) {
            const SegmentRun run = freeTiming() ? freeOutputRunAt(outFrame_, chunkEnd - frame)
                                                : segmentRunAt(outFrame_, chunkEnd - frame);
            const uint32_t count = static_cast<uint32_t>(run.frames);
            uint32_t done = 0;
            switch (settings_.transitions[static_cast<std::size_t>(run.segment)].type) {
            case Spectral:
            case Vocoder:
                done = renderRun<Spectral>(left, right, frame, count, run, span);
                break;
            case Granular:
                done = renderRun<Granular>(left, right, frame, count, run, span);
                break;
            case Rhythmic:
                done = renderRun<Rhythmic>(left, right, frame, count, run, span);
                break;
            default:
                done = renderRun<Crossfade>(left, right, frame, count, run, span);
                break;
            }
            frame += done;
            if (!playing_) {
                // The release ended: the rest of the span is silent.
                std::fill(left + frame, left + to, 0.0f);
                std::fill(right + frame, right + to, 0.0f);
                return;
            }
        }
    }
}

void MorphEngine::takeReport(EngineReport& out) {
    out.playing = playing_;
    out.position = playing_ ? nowPosition_ : -1.0;
    out.amount = nowAmount_;
    out.segment = nowSegment_;
    out.meterLeft = static_cast<float>(meterLeft_);
    out.meterRight = static_cast<float>(meterRight_);
    meterLeft_ *= REPORT_DECAY;
    meterRight_ *= REPORT_DECAY;
}

}  // namespace tolvane
