// A voice's output: the crossfade and the transition type's own output (spectral overlap,
// grains, sixteenth switch), mixed by Mix and shaped by the envelope, velocity and pressure.
#include <algorithm>
#include <array>
#include <cmath>

#include "engine/fast_trig.hpp"
#include "engine/voice.hpp"

namespace tolvane {

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double SILENT_LEVEL = 0.0001;
constexpr uint32_t FADE_BLOCK = 64;  // frames whose fades and grain weights are worked out together
constexpr std::size_t GRAIN_COUNT = 4;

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

// The sixteenth of the bar that output frame f falls in: floor(f / sixteenth) modulo 16.
TOLVANE_ALWAYS_INLINE int rhythmStepOf(int64_t f, double sixteenth) {
    const double steps = static_cast<double>(f) / sixteenth;
    if (steps >= 0.0 && steps < 4611686018427387904.0) {  // 2^62: exact as an integer
        return static_cast<int>(static_cast<int64_t>(steps) & 15);
    }
    const double stepValue = std::fmod(std::floor(steps), 16.0);
    return (stepValue >= 0.0 && stepValue < 16.0) ? static_cast<int>(stepValue) : 0;
}

// A grain's look-back: a random share of the span, but never before the note's first frame
// (the sources were not read there).
TOLVANE_ALWAYS_INLINE int32_t lookBackOf(double random, double span, int64_t frame) {
    const double back = std::floor(random * span);
    return static_cast<int32_t>(std::min(back, static_cast<double>(std::max<int64_t>(frame, 0))));
}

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

}  // namespace

// Output frames that share one transition, with their places: along a line (synced) or one by
// one (free timing, or where the output keeps to what the generator made).
struct Voice::OutputRun {
    int32_t segment = 0;
    uint32_t frames = 1;
    double position = 0.0;
    double step = 0.0;
    const double* places = nullptr;  // one place per frame, when not along a line
    const double* morphs = nullptr;  // free timing: the smoothed Morph per frame
};

double Voice::nextRandom(uint32_t& state) {
    uint32_t x = state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    state = x;
    return static_cast<double>(x) / 4294967296.0;
}

Voice::OutputRun Voice::outputRunAt(int64_t frame, uint32_t limit) {
    const Timeline& timeline = shared_.timeline;
    OutputRun run;
    uint32_t n = 0;
    if (shared_.freeTiming()) {
        // The smoothed Morph frame by frame; where it would leave the transition the look-ahead
        // was made in, the output keeps to the generated place until the look-ahead is made again.
        const double target = morphTarget_;
        double morph = std::isfinite(outMorph_) ? outMorph_ : target;
        for (; n < limit; ++n) {
            const double next = shared_.nextMorph(morph, target);
            const std::size_t i = static_cast<std::size_t>((frame + n) & RING_MASK);
            double place = timeline.freePlace(next);
            int32_t segment = timeline.segmentOf(place);
            if (segment != generatedSegment_[i]) {
                segment = generatedSegment_[i];
                place = generatedPlace_[i];
                remakePending_ = true;
            }
            if (n == 0) run.segment = segment;
            else if (segment != run.segment) break;
            runPlaces_[n] = place;
            runMorphs_[n] = next;
            morph = next;
        }
        run.frames = n;
        run.places = runPlaces_.data();
        run.morphs = runMorphs_.data();
        return run;
    }
    const SegmentRun line = timeline.syncedRunAt(shared_.settings, frame, limit);
    for (; n < line.frames; ++n) {
        if (generatedSegment_[static_cast<std::size_t>((frame + n) & RING_MASK)] != line.segment) break;
    }
    if (n > 0) {
        run.segment = line.segment;
        run.frames = n;
        run.position = line.position;
        run.step = line.step;
        return run;
    }
    // The timeline moved under the look-ahead (a tempo change): the generated places until it
    // is made again.
    remakePending_ = true;
    run.segment = generatedSegment_[static_cast<std::size_t>(frame & RING_MASK)];
    for (; n < limit; ++n) {
        const std::size_t i = static_cast<std::size_t>((frame + n) & RING_MASK);
        if (generatedSegment_[i] != run.segment) break;
        runPlaces_[n] = generatedPlace_[i];
    }
    run.frames = n;
    run.places = runPlaces_.data();
    return run;
}

template <int32_t Type>
uint32_t Voice::renderRun(double* outLeft, double* outRight, const OutputRun& run, const RenderSpan& span) {
    const EngineSettings& settings = shared_.settings;
    const Timeline& timeline = shared_.timeline;
    const SegmentCurve curve = timeline.curveOf(settings, run.segment);
    const float* firstL = ringLeft(run.segment);
    const float* firstR = ringRight(run.segment);
    const float* secondL = ringLeft(run.segment + 1);
    const float* secondR = ringRight(run.segment + 1);
    float* overlapL = overlapLeft_.data();
    float* overlapR = overlapRight_.data();
    double level = level_;
    double velocity = velocityGain_;
    double pressure = pressureGain_;
    double rhythmShare = rhythmShare_;
    const double velocityTarget = velocityTarget_, pressureTarget = pressureTarget_;
    const bool steady = velocity == velocityTarget && pressure == pressureTarget;
    const int64_t first = outFrame_;
    const uint32_t count = run.frames;

    // A loop wrap: the first frames after the timeline comes back to its start fade in over what
    // the end of the timeline played (its last transition at its last amount, crossfaded).
    uint32_t wrapLeft = 0;
    double endFadeOut = 0.0, endFadeIn = 0.0;
    const float *endFirstL = nullptr, *endFirstR = nullptr, *endSecondL = nullptr, *endSecondR = nullptr;
    // With one transition the same two sources play on across the wrap: its amount glides from
    // the end's to the start's instead.
    bool glideWrap = false;
    double endAmount = 0.0;
    if (span.wrapFrames > 0 && run.places == nullptr && run.step > 0.0 && first >= timeline.total() &&
        run.position < static_cast<double>(span.wrapFrames)) {
        wrapLeft = static_cast<uint32_t>(std::min<double>(count, static_cast<double>(span.wrapFrames) - run.position));
        const int32_t last = timeline.segmentCount() - 1;
        endAmount = timeline.curveOf(settings, last).amountAt(static_cast<double>(timeline.total() - 1));
        glideWrap = last == 0;
        endFadeOut = std::cos(endAmount * PI / 2.0);
        endFadeIn = std::sin(endAmount * PI / 2.0);
        endFirstL = ringLeft(last), endFirstR = ringRight(last);
        endSecondL = ringLeft(last + 1), endSecondR = ringRight(last + 1);
    }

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
    if constexpr (Type == Granular) {
        // Grains entering a Granular transition take their roles anew, from its first amount
        // (from numbers of their own, so the grains' restarts draw what they drew before).
        if (granularUntil_ != first || granularSegment_ != run.segment) {
            const double amount = run.places != nullptr ? curve.amountAt(run.places[0]) : curve.amountAt(run.position);
            const double mixed = 4.0 * amount * (1.0 - amount);
            for (Grain& grain : grains_) {
                grain.role = nextRandom(entryRandom_) < amount ? 1 : 0;
                grain.lookBack = lookBackOf(nextRandom(entryRandom_), span.lookBackSpan * mixed * mixed, first);
            }
        }
    }
    for (std::size_t g = 0; g < GRAIN_COUNT; ++g) taps[g] = tapOf(grains_[g]);
    const bool resting = run.step == 0.0 && run.places == nullptr;
    if (resting) {
        std::fill(fades.amount, fades.amount + FADE_BLOCK, curve.amountAt(run.position));
        fasttrig::quarterCosSinMany(fades.amount, fades.fadeOut, fades.fadeIn, FADE_BLOCK);
    }
    uint32_t done = 0;
    bool stopped = false;
    while (done < count && !stopped) {
        const uint32_t n = std::min(count - done, FADE_BLOCK);
        if (run.places != nullptr) {
            for (uint32_t j = 0; j < n; ++j) fades.amount[j] = curve.amountAt(run.places[done + j]);
        } else if (!resting) {
            curve.amountsAt(run.position, run.step, done, static_cast<int>(n), fades.amount);
        }
        if (glideWrap) {
            for (uint32_t j = 0; j < n && done + j < wrapLeft; ++j) {
                const double turn = (run.position + static_cast<double>(done + j) + 0.5) / static_cast<double>(span.wrapFrames);
                fades.amount[j] = endAmount + (fades.amount[j] - endAmount) * turn;
            }
        }
        if (!resting) fasttrig::quarterCosSinMany(fades.amount, fades.fadeOut, fades.fadeIn, static_cast<int>(n));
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
            const uint32_t k = done + j;
            const int64_t f = first + k;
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
                        grain.role = nextRandom(random_) < amount ? 1 : 0;
                        grain.lookBack = lookBackOf(nextRandom(random_), span.lookBackSpan * mixed * mixed, f);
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

            double mixedCrossL = crossL, mixedCrossR = crossR;
            if (k < wrapLeft && !glideWrap) {
                // The spectral frames overlap across the wrap by themselves: only the plain
                // crossfade and the other types' outputs fade over.
                const double turn = (run.position + static_cast<double>(k) + 0.5) / static_cast<double>(span.wrapFrames);
                const double in = std::sin(turn * PI / 2.0), out = std::cos(turn * PI / 2.0);
                const double endL = endFirstL[i] * endFadeOut + endSecondL[i] * endFadeIn;
                const double endR = endFirstR[i] * endFadeOut + endSecondR[i] * endFadeIn;
                mixedCrossL = crossL * in + endL * out;
                mixedCrossR = crossR * in + endR * out;
                if constexpr (Type != Spectral) {
                    typeL = typeL * in + endL * out;
                    typeR = typeR * in + endR * out;
                }
            }
            const double outL = mixedCrossL * (1.0 - span.mix) + typeL * span.mix;
            const double outR = mixedCrossR * (1.0 - span.mix) + typeR * span.mix;
            level = releasing_ ? level * span.releaseFactor : std::min(1.0, level + span.attackStep);
            if (!steady) {
                velocity += std::clamp(velocityTarget - velocity, -span.velocityStep, span.velocityStep);
                pressure += (pressureTarget - pressure) * span.pressureStep;
                if (std::fabs(pressureTarget - pressure) < 1e-9) pressure = pressureTarget;
            }
            const double gain = velocity * level * pressure;
            outLeft[k] = outL * gain;
            outRight[k] = outR * gain;
            stopped = releasing_ && level < SILENT_LEVEL;
        }
        if constexpr (Type == Granular) {
            if (j < n) {  // the voice stopped inside the block: the ages as after its last frame
                for (std::size_t g = 0; g < GRAIN_COUNT; ++g) {
                    double age = agesBefore[g];
                    for (uint32_t m = 0; m < j; ++m) {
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

    level_ = level;
    velocityGain_ = velocity;
    pressureGain_ = pressure;
    rhythmShare_ = rhythmShare;
    if (run.morphs != nullptr) outMorph_ = run.morphs[done - 1];
    if (run.places != nullptr) nowPosition_ = run.places[done - 1] / span.total;
    else nowPosition_ = (run.position + run.step * static_cast<double>(done - 1)) / span.total;
    nowSegment_ = run.segment;
    if constexpr (Type == Granular) {
        granularUntil_ = first + done;
        granularSegment_ = run.segment;
    }
    outFrame_ = first + done;
    if (stopped) {
        playing_ = false;
        level_ = 0.0;
    }
    return done;
}

uint32_t Voice::render(double* mixLeft, double* mixRight, uint32_t n, const RenderSpan& span) {
    if (!playing_ || !shared_.loaded) return 0;
    double* left = scratchLeft_.data();
    double* right = scratchRight_.data();
    uint32_t done = 0;
    while (done < n && playing_) {
        if (remakeDue()) remakeFromOutput(shared_.remakeDelay);
        uint32_t limit = n - done;
        // A look-ahead waiting to be made again is made as soon as it may be.
        if (remakePending_) limit = static_cast<uint32_t>(std::clamp<int64_t>(lastRemakeAt_ + HOP - outFrame_, 1, limit));
        generateTo(generationTarget(outFrame_ + limit));
        const uint32_t end = done + limit;
        while (done < end && playing_) {
            uint32_t runLimit = end - done;
            if (remakePending_) {
                if (remakeDue()) break;
                runLimit = static_cast<uint32_t>(std::clamp<int64_t>(lastRemakeAt_ + HOP - outFrame_, 1, runLimit));
            }
            const OutputRun run = outputRunAt(outFrame_, runLimit);
            uint32_t rendered = 0;
            switch (shared_.settings.transitions[static_cast<std::size_t>(run.segment)].type) {
            case Spectral:
            case Vocoder:
                rendered = renderRun<Spectral>(left + done, right + done, run, span);
                break;
            case Granular:
                rendered = renderRun<Granular>(left + done, right + done, run, span);
                break;
            case Rhythmic:
                rendered = renderRun<Rhythmic>(left + done, right + done, run, span);
                break;
            default:
                rendered = renderRun<Crossfade>(left + done, right + done, run, span);
                break;
            }
            done += rendered;
        }
    }
    if (!shared_.freeTiming()) {
        // The smoothed Morph follows the control here too, ready for a switch to free timing.
        const double kept = std::pow(1.0 - shared_.morphStep, static_cast<double>(done));
        outMorph_ = morphTarget_ + (outMorph_ - morphTarget_) * kept;
        if (!std::isfinite(outMorph_) || std::fabs(morphTarget_ - outMorph_) < 1e-9) outMorph_ = morphTarget_;
    }
    mixTail(left, right, done);
    for (uint32_t j = 0; j < done; ++j) {
        mixLeft[j] += left[j];
        mixRight[j] += right[j];
    }
    return done;
}

}  // namespace tolvane
