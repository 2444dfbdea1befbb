// The output stage: crossfade and type outputs, mix, width, envelope, limiter and meters.
#include <algorithm>
#include <array>
#include <cmath>

#include "engine/morph_engine.hpp"

namespace tolvane {

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double GRAIN_SECONDS = 0.09;
constexpr double GRAIN_LOOKBACK_SECONDS = 0.03;
constexpr double RHYTHM_FADE_SECONDS = 0.003;
constexpr double MORPH_SMOOTHING_SECONDS = 0.03;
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

void MorphEngine::render(float* left, float* right, uint32_t from, uint32_t to) {
    if (!loaded_ || !playing_) {
        std::fill(left + from, left + to, 0.0f);
        std::fill(right + from, right + to, 0.0f);
        return;
    }

    // Span set-up.
    const auto& params = settings_.params;
    const double morph = params[ParamMorph];
    if (std::isfinite(morph)) {
        const double n = static_cast<double>(to - from);
        freeMorph_ += (morph - freeMorph_) * std::min(1.0, n / (MORPH_SMOOTHING_SECONDS * rate_));
        if (!std::isfinite(freeMorph_)) freeMorph_ = morph;
    }
    const double attackStep = 1.0 / std::max(1.0, params[ParamAttack] / 1000.0 * rate_);
    const double releaseFactor = std::exp(RELEASE_SHAPE / std::max(1.0, params[ParamRelease] / 1000.0 * rate_));
    const double outputGain = std::pow(10.0, params[ParamOutputLevel] / 20.0);
    const double mix = params[ParamMix];
    const double width = params[ParamWidth];
    const double grainStep = 1.0 / (rate_ * GRAIN_SECONDS);
    const double lookBackSpan = rate_ * GRAIN_LOOKBACK_SECONDS;
    const double sixteenth = 60.0 * rate_ / tempo_ / 4.0;
    const double rhythmStep = 1.0 / (rate_ * RHYTHM_FADE_SECONDS);
    const double total = static_cast<double>(total_);

    for (uint32_t frame = from; frame < to; ++frame) {
        const int64_t f = outFrame_;
        while (generatedTo_ < f + FFT_SIZE + 1) generate();

        const double position = positionAt(f);
        const MorphPoint point = morphAt(position);
        const double amount = point.amount;
        const std::size_t i = static_cast<std::size_t>(f & RING_MASK);
        const float* firstL = ringLeft(point.segment);
        const float* firstR = ringRight(point.segment);
        const float* secondL = ringLeft(point.segment + 1);
        const float* secondR = ringRight(point.segment + 1);
        const double aL = firstL[i], aR = firstR[i], bL = secondL[i], bR = secondR[i];

        const double fadeOut = std::cos(amount * PI / 2.0);
        const double fadeIn = std::sin(amount * PI / 2.0);
        const double crossL = aL * fadeOut + bL * fadeIn;
        const double crossR = aR * fadeOut + bR * fadeIn;

        double typeL = crossL, typeR = crossR;
        switch (settings_.transitions[static_cast<std::size_t>(point.segment)].type) {
        case Spectral:
        case Vocoder:
            typeL = overlapLeft_[i];
            typeR = overlapRight_[i];
            break;
        case Rhythmic: {
            const double steps = std::floor(static_cast<double>(f) / sixteenth);
            const double stepValue = std::fmod(steps, 16.0);
            const int step = (stepValue >= 0.0 && stepValue < 16.0) ? static_cast<int>(stepValue) : 0;
            const double target = RHYTHM_RANK[static_cast<std::size_t>(step)] < amount ? 1.0 : 0.0;
            rhythmShare_ += std::clamp(target - rhythmShare_, -rhythmStep, rhythmStep);
            typeL = bL * rhythmShare_ + aL * (1.0 - rhythmShare_);
            typeR = bR * rhythmShare_ + aR * (1.0 - rhythmShare_);
            break;
        }
        case Granular: {
            const double mixed = 4.0 * amount * (1.0 - amount);
            typeL = 0.0;
            typeR = 0.0;
            for (Grain& grain : grains_) {
                grain.age += grainStep;
                if (grain.age >= 1.0) {
                    grain.age -= 1.0;
                    grain.role = nextRandom() < amount ? 1 : 0;
                    grain.lookBack = static_cast<int32_t>(std::floor(nextRandom() * lookBackSpan * mixed * mixed));
                }
                const int slot = point.segment + grain.role;
                const std::size_t at = static_cast<std::size_t>((f - grain.lookBack) & RING_MASK);
                const double weight = 0.5 - 0.5 * std::cos(2.0 * PI * grain.age);
                typeL += ringLeft(slot)[at] * weight;
                typeR += ringRight(slot)[at] * weight;
            }
            const double grainGain = 0.5 + 0.32 * mixed;
            typeL *= grainGain;
            typeR *= grainGain;
            break;
        }
        default:
            break;
        }
        overlapLeft_[i] = 0.0f;
        overlapRight_[i] = 0.0f;

        const bool wasReleasing = releasing_;
        level_ = wasReleasing ? level_ * releaseFactor : std::min(1.0, level_ + attackStep);

        const double outL = crossL * (1.0 - mix) + typeL * mix;
        const double outR = crossR * (1.0 - mix) + typeR * mix;
        const double mid = (outL + outR) / 2.0;
        const double side = (outL - outR) / 2.0 * width;
        const double gain = velocityGain_ * level_ * outputGain;
        double L = (mid + side) * gain;
        double R = (mid - side) * gain;

        const double peak = std::max(std::fabs(L), std::fabs(R));
        if (std::isfinite(peak)) {
            // recover first, then hold the ceiling, so no frame ever passes it
            limiterGain_ += (1.0 - limiterGain_) * LIMITER_RECOVERY;
            if (limiterGain_ * peak > LIMITER_CEILING) limiterGain_ = LIMITER_CEILING / peak;
            L *= limiterGain_;
            R *= limiterGain_;
        } else {
            // A value out of range (a broken sample or setting) must not reach the host.
            L = 0.0;
            R = 0.0;
        }
        left[frame] = static_cast<float>(L);
        right[frame] = static_cast<float>(R);

        meterLeft_ = std::max(meterLeft_ * METER_FALL, std::fabs(L));
        meterRight_ = std::max(meterRight_ * METER_FALL, std::fabs(R));
        nowPosition_ = position / total;
        nowAmount_ = amount;
        nowSegment_ = point.segment;
        outFrame_ += 1;

        if (wasReleasing && level_ < SILENT_LEVEL) {
            playing_ = false;
            level_ = 0.0;
            std::fill(left + frame + 1, left + to, 0.0f);
            std::fill(right + frame + 1, right + to, 0.0f);
            return;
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
