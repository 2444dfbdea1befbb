// Keeping the look-ahead true to what will be heard: the free-timing Morph smoothed frame by
// frame as the frames are generated, the look-ahead made again from the output frame when what
// will be heard changes, and the short fade of a voice that a new note restarts.
#include <algorithm>
#include <cmath>

#include "engine/morph_engine.hpp"

namespace tolvane {

double MorphEngine::freePlace(double morph) const {
    const double total = static_cast<double>(total_);
    const double place = std::min(total * morph, total - 1.0);
    return place > 0.0 ? place : 0.0;
}

double MorphEngine::morphTarget() const {
    const double morph = settings_.params[ParamMorph];
    if (std::isfinite(morph)) return morph;
    return std::isfinite(freeMorph_) ? freeMorph_ : 0.0;
}

int64_t MorphEngine::freeRunAt(int64_t g, int64_t limit, int32_t& ahead, int32_t& behind) {
    const double target = morphTarget();
    double morph = std::isfinite(genMorph_) ? genMorph_ : target;
    int64_t n = 0;
    for (; n < std::max<int64_t>(limit, 1); ++n) {
        double next = morph + (target - morph) * morphStep_;
        if (std::fabs(target - next) < 1e-9) next = target;
        const int32_t a = segmentOf(freePlace(next));
        // Behind: the segment generated FFT_SIZE frames before, so a spectral frame still
        // finds the sources it reads; before the note's frame FFT_SIZE, the frame's own.
        const int64_t back = g + n - FFT_SIZE;
        const int32_t b = back >= 0 ? segmentOf(freePlace(freeMorphAt_[static_cast<std::size_t>(back & RING_MASK)])) : a;
        if (n == 0) {
            ahead = a;
            behind = b;
        } else if (a != ahead || b != behind) {
            break;
        }
        morph = next;
        freeMorphAt_[static_cast<std::size_t>((g + n) & RING_MASK)] = morph;
    }
    genMorph_ = morph;
    return n;
}

SegmentRun MorphEngine::freeOutputRunAt(int64_t frame, int64_t limit) const {
    SegmentRun run;
    run.free = true;
    run.position = freePlace(freeMorphAt_[static_cast<std::size_t>(frame & RING_MASK)]);
    run.segment = segmentOf(run.position);
    int64_t n = 1;
    for (; n < limit; ++n) {
        const double morph = freeMorphAt_[static_cast<std::size_t>((frame + n) & RING_MASK)];
        if (segmentOf(freePlace(morph)) != run.segment) break;
    }
    run.frames = n;
    return run;
}

void MorphEngine::freeAmounts(const SegmentCurve& curve, int64_t frame, uint32_t n, double* out) const {
    for (uint32_t j = 0; j < n; ++j) {
        const double morph = freeMorphAt_[static_cast<std::size_t>((frame + j) & RING_MASK)];
        out[j] = curve.amountAt(freePlace(morph));
    }
}

void MorphEngine::pushMark(int64_t frame) {
    markNext_ = false;
    // Marks before the one the output frame needs are of no more use.
    while (markCount_ >= 2 &&
           marks_[static_cast<std::size_t>((markFirst_ + 1) % MARK_CAPACITY)].frame <= outFrame_) {
        markFirst_ = (markFirst_ + 1) % MARK_CAPACITY;
        --markCount_;
    }
    if (markCount_ == MARK_CAPACITY) {
        markFirst_ = (markFirst_ + 1) % MARK_CAPACITY;
        --markCount_;
    }
    ReaderMark& mark = marks_[static_cast<std::size_t>((markFirst_ + markCount_) % MARK_CAPACITY)];
    mark.frame = frame;
    mark.readers = readers_;
    ++markCount_;
}

void MorphEngine::rewindLookAhead() {
    if (!loaded_ || !playing_ || generatedTo_ <= outFrame_) return;
    const int64_t f = outFrame_;
    int32_t found = -1;
    for (int32_t k = markCount_ - 1; k >= 0; --k) {
        if (marks_[static_cast<std::size_t>((markFirst_ + k) % MARK_CAPACITY)].frame <= f) {
            found = k;
            break;
        }
    }
    if (found < 0) return;  // no place to go back to: the look-ahead plays out as made
    const ReaderMark& mark = marks_[static_cast<std::size_t>((markFirst_ + found) % MARK_CAPACITY)];
    for (int s = 0; s < SLOT_COUNT; ++s) {
        const std::size_t at = static_cast<std::size_t>(s);
        readers_[at] = mark.readers[at];
        if (readers_[at].inUse && !views_[at].empty())
            readers_[at].position = replayReader(s, readers_[at].position, f - mark.frame);
        // A ring that sounded anywhere ahead is written again in full.
        if (silentFrom_[at] > f) silentFrom_[at] = NOT_SILENT;
    }
    markCount_ = found + (mark.frame < f ? 1 : 0);
    markNext_ = true;
    // The spectral frames ahead are made again: their sums start over from the output frame.
    clearOverlapAhead();
    genMorph_ = freeMorph_;
    generatedTo_ = f;
}

void MorphEngine::retargetFreeMorph() {
    if (!loaded_ || !playing_ || generatedTo_ <= outFrame_) return;
    // The smoothed Morph ahead, made again toward the new target. While every frame keeps its
    // segment the same sources are read, so the rings stand and only spectral frames are made
    // again; otherwise the whole look-ahead is.
    const int64_t f = outFrame_;
    const double target = morphTarget();
    double morph = std::isfinite(freeMorph_) ? freeMorph_ : target;
    for (int64_t x = f; x < generatedTo_; ++x) {
        double next = morph + (target - morph) * morphStep_;
        if (std::fabs(target - next) < 1e-9) next = target;
        double& stored = freeMorphAt_[static_cast<std::size_t>(x & RING_MASK)];
        if (segmentOf(freePlace(next)) != segmentOf(freePlace(stored))) {
            rewindLookAhead();
            return;
        }
        stored = next;
        morph = next;
    }
    genMorph_ = morph;
    if (!needsSpectra_) return;
    clearOverlapAhead();
    for (int64_t end = (f / HOP + 1) * HOP; end <= generatedTo_; end += HOP) makeSpectralFrame(end);
}

void MorphEngine::clearOverlapAhead() {
    const int64_t f = outFrame_;
    const int64_t last = std::min(generatedTo_, f + RING);
    for (int64_t x = f; x < last;) {
        const int64_t i = x & RING_MASK;
        const int64_t n = std::min(last - x, RING - i);
        std::fill(overlapLeft_.begin() + i, overlapLeft_.begin() + i + n, 0.0f);
        std::fill(overlapRight_.begin() + i, overlapRight_.begin() + i + n, 0.0f);
        x += n;
    }
}

int64_t MorphEngine::retriggerFadeFrames() const {
    const double frames = std::floor(RETRIGGER_FADE_SECONDS * rate_ + 0.5);
    return std::clamp<int64_t>(static_cast<int64_t>(frames), 1, TAIL_CAPACITY);
}

void MorphEngine::captureTail() {
    const int64_t fade = retriggerFadeFrames();
    float* left = tailScratch_.data();
    float* right = tailScratch_.data() + TAIL_CAPACITY;
    // What the voice would play next, with the state the new note starts from kept as it is.
    const int64_t outFrame = outFrame_;
    const double level = level_, limiterGain = limiterGain_, meterLeft = meterLeft_, meterRight = meterRight_;
    const double rhythmShare = rhythmShare_, freeMorph = freeMorph_;
    const double nowPosition = nowPosition_, nowAmount = nowAmount_;
    const int32_t nowSegment = nowSegment_;
    const std::array<Grain, 4> grains = grains_;
    const uint32_t random = random_;
    render(left, right, 0, static_cast<uint32_t>(fade));
    mixTail(left, right, 0, static_cast<uint32_t>(fade));  // an earlier tail still fading in it
    outFrame_ = outFrame;
    level_ = level, limiterGain_ = limiterGain, meterLeft_ = meterLeft, meterRight_ = meterRight;
    rhythmShare_ = rhythmShare, freeMorph_ = freeMorph;
    nowPosition_ = nowPosition, nowAmount_ = nowAmount, nowSegment_ = nowSegment;
    grains_ = grains;
    random_ = random;
    std::copy(left, left + fade, tailLeft_.begin());
    std::copy(right, right + fade, tailRight_.begin());
    tailLength_ = fade;
    tailAt_ = 0;
}

void MorphEngine::mixTail(float* left, float* right, uint32_t from, uint32_t to) {
    constexpr double PI = 3.14159265358979323846;
    const double span = static_cast<double>(tailLength_ + 1);
    for (uint32_t j = from; j < to && tailAt_ < tailLength_; ++j, ++tailAt_) {
        const double out = 0.5 + 0.5 * std::cos(PI * static_cast<double>(tailAt_ + 1) / span);
        const std::size_t k = static_cast<std::size_t>(tailAt_);
        left[j] = static_cast<float>(left[j] * (1.0 - out) + tailLeft_[k] * out);
        right[j] = static_cast<float>(right[j] * (1.0 - out) + tailRight_[k] * out);
    }
}

}  // namespace tolvane
