// A voice's notes: start, legato, release, the performer's pressure, the fading tail of a
// restarted voice and what it reports.
#include "engine/voice.hpp"

#include <algorithm>
#include <cmath>

namespace tolvane {

namespace {

constexpr double PRESSURE_FLOOR_DB = -12.0;  // the level at no pressure

}  // namespace

Voice::Voice(const EngineShared& shared, uint32_t seed)
    : shared_(shared),
      rings_(static_cast<std::size_t>(2 * SLOT_COUNT) * RING, 0.0f),
      generatedSegment_(RING, 0),
      generatedPlace_(RING, 0.0),
      overlapLeft_(RING, 0.0f),
      overlapRight_(RING, 0.0f),
      random_(seed != 0 ? seed : 0x2468ACEu),
      entryRandom_(random_ ^ 0x9E3779B9u),
      scratchLeft_(RENDER_CHUNK, 0.0),
      scratchRight_(RENDER_CHUNK, 0.0),
      tailLeft_(TAIL_CAPACITY, 0.0),
      tailRight_(TAIL_CAPACITY, 0.0),
      tailScratchLeft_(TAIL_CAPACITY, 0.0),
      tailScratchRight_(TAIL_CAPACITY, 0.0) {
    for (std::size_t g = 0; g < grains_.size(); ++g) grains_[g].age = 0.25 * static_cast<double>(g);
    writtenTo_.fill(INT64_MIN / 2);
}

void Voice::startNote(int32_t key, int32_t channel, int32_t transpose, double velocityGain, uint64_t order,
                      const RenderSpan& span) {
    if (playing_) {
        captureTail(span);  // the sounding voice fades out under the new note
    } else {
        tailLength_ = 0;
        outMorph_ = morphTarget_;  // a silent voice starts where the Morph is now
        level_ = 0.0;
    }
    key_ = key;
    channel_ = channel;
    order_ = order;
    transpose_ = transpose;
    velocityGain_ = velocityTarget_ = velocityGain;
    pressureSeen_ = false;
    pressureGain_ = pressureTarget_ = 1.0;
    releasing_ = false;
    sustained_ = false;
    playing_ = true;
    rhythmShare_ = 0.0;
    granularUntil_ = -1;
    pitch_ = Pitch{static_cast<double>(transpose), static_cast<double>(transpose), 0, 0, bendTarget_};
    pendingGlideFrames_ = 0;
    resetLookAhead();
}

void Voice::release() {
    releasing_ = true;
    sustained_ = false;
}

void Voice::silence() {
    playing_ = false;
    releasing_ = false;
    sustained_ = false;
    level_ = 0.0;
    tailLength_ = 0;
    key_ = -1;
}

void Voice::legato(int32_t key, int32_t transpose, double velocityGain, int64_t glideFrames) {
    key_ = key;
    velocityTarget_ = velocityGain;
    releasing_ = false;
    sustained_ = false;
    if (transpose == transpose_) return;
    transpose_ = transpose;
    pendingGlideFrames_ = std::max<int64_t>(glideFrames, 0);
    requestRemake();  // the new pitch from near this frame on
}

void Voice::setPressure(double pressure) {
    if (!std::isfinite(pressure)) return;
    const double p = std::clamp(pressure, 0.0, 1.0);
    pressureTarget_ = std::pow(10.0, PRESSURE_FLOOR_DB * (1.0 - p) / 20.0);
    if (!pressureSeen_) pressureGain_ = pressureTarget_;
    pressureSeen_ = true;
}

VoiceReport Voice::report() const {
    VoiceReport out;
    out.position = nowPosition_;
    out.amount = nowAmount_;
    out.segment = nowSegment_;
    return out;
}

void Voice::captureTail(const RenderSpan& span) {
    const int64_t fade = std::clamp<int64_t>(
        static_cast<int64_t>(std::floor(RETRIGGER_FADE_SECONDS * shared_.rate + 0.5)), 1, TAIL_CAPACITY);
    // What the voice would play next, with the state the new note starts from kept as it is.
    const int64_t outFrame = outFrame_;
    const double level = level_, velocity = velocityGain_, pressure = pressureGain_, morph = outMorph_;
    const double rhythmShare = rhythmShare_;
    const int64_t granularUntil = granularUntil_;
    const int32_t granularSegment = granularSegment_;
    const double nowPosition = nowPosition_, nowAmount = nowAmount_;
    const int32_t nowSegment = nowSegment_;
    const std::array<Grain, 4> grains = grains_;
    const uint32_t random = random_, entryRandom = entryRandom_;
    const bool wasPlaying = playing_;
    std::fill(tailScratchLeft_.begin(), tailScratchLeft_.begin() + fade, 0.0);
    std::fill(tailScratchRight_.begin(), tailScratchRight_.begin() + fade, 0.0);
    // The tail is rendered as the voice's own frames (an earlier tail still fading in it).
    for (int64_t done = 0; done < fade && playing_;) {
        const uint32_t n = static_cast<uint32_t>(std::min<int64_t>(fade - done, RENDER_CHUNK));
        done += render(tailScratchLeft_.data() + done, tailScratchRight_.data() + done, n, span);
    }
    playing_ = wasPlaying;
    outFrame_ = outFrame;
    level_ = level, velocityGain_ = velocity, pressureGain_ = pressure, outMorph_ = morph;
    rhythmShare_ = rhythmShare;
    granularUntil_ = granularUntil, granularSegment_ = granularSegment;
    nowPosition_ = nowPosition, nowAmount_ = nowAmount, nowSegment_ = nowSegment;
    grains_ = grains;
    random_ = random, entryRandom_ = entryRandom;
    std::copy(tailScratchLeft_.begin(), tailScratchLeft_.begin() + fade, tailLeft_.begin());
    std::copy(tailScratchRight_.begin(), tailScratchRight_.begin() + fade, tailRight_.begin());
    tailLength_ = fade;
    tailAt_ = 0;
}

void Voice::mixTail(double* left, double* right, uint32_t n) {
    constexpr double PI = 3.14159265358979323846;
    const double span = static_cast<double>(tailLength_ + 1);
    for (uint32_t j = 0; j < n && tailAt_ < tailLength_; ++j, ++tailAt_) {
        const double out = 0.5 + 0.5 * std::cos(PI * static_cast<double>(tailAt_ + 1) / span);
        const std::size_t k = static_cast<std::size_t>(tailAt_);
        left[j] = left[j] * (1.0 - out) + tailLeft_[k] * out;
        right[j] = right[j] * (1.0 - out) + tailRight_[k] * out;
    }
}

}  // namespace tolvane
