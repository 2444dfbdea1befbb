// A voice's generator: it reads each needed source one timeline frame ahead of the output into
// the look-ahead rings, makes the spectral frames, and makes the look-ahead again from near the
// output frame when what will be heard changes.
#include <algorithm>
#include <cmath>

#include "engine/source_reading.hpp"
#include "engine/voice.hpp"

namespace tolvane {

namespace {

constexpr double GRAIN_LOOKBACK_SECONDS = 0.03;

void fillRing(float* ring, int64_t from, int64_t to, float value) {
    for (int64_t g = from; g < to;) {
        const int64_t i = g & RING_MASK;
        const int64_t n = std::min(to - g, RING - i);
        std::fill(ring + i, ring + i + n, value);
        g += n;
    }
}

}  // namespace

double EngineShared::stepOf(int slot, double semitones) const {
    const SlotWindow& window = windows[static_cast<std::size_t>(slot)];
    return std::pow(2.0, (semitones + window.pitch) / 12.0) * window.rateRatio;
}

double Voice::Pitch::at(int64_t frame) const {
    if (glideFrames <= 0 || frame >= glideStart + glideFrames) return to;
    if (frame <= glideStart) return from;
    return from + (to - from) * static_cast<double>(frame - glideStart) / static_cast<double>(glideFrames);
}

void Voice::resetLookAhead() {
    clearOverlap(outFrame_, generatedTo_);
    outFrame_ = 0;
    generatedTo_ = 0;
    overlapFrom_ = 0;
    for (Reader& reader : readers_) reader.inUse = false;
    writtenTo_.fill(INT64_MIN / 2);
    markCount_ = 0;
    remakePending_ = false;
    catchUpTo_ = -1;
    lastRemakeAt_ = INT64_MIN / 2;
    genMorph_ = outMorph_;
    generateTo(lookAhead());
}

int64_t Voice::lookAhead() const {
    // Spectral frames need FFT_SIZE frames made before the first one they sound in; without
    // them the sources are read just ahead of the output, so a change reaches the next frames.
    return shared_.timeline.needsSpectra() ? FFT_SIZE : 0;
}

void Voice::generateTo(int64_t target) {
    if (!shared_.loaded) return;
    const bool spectra = shared_.timeline.needsSpectra();
    while (generatedTo_ < target) {
        const int64_t g = generatedTo_;
        // Runs start on multiples of MARK_SPACING (and so on each spectral frame's end), however
        // far ahead the output asks: where the look-ahead can be made again from does not depend
        // on the host's blocks.
        const int64_t limit = MARK_SPACING - (g & (MARK_SPACING - 1));
        generatedTo_ = g + generateRun(g, limit);
        if (spectra && generatedTo_ % HOP == 0) makeSpectralFrame(generatedTo_);
    }
}

int64_t Voice::generateRun(int64_t from, int64_t limit) {
    const EngineSettings& settings = shared_.settings;
    const Timeline& timeline = shared_.timeline;
    const auto segmentAt = [&](int64_t g, int32_t ahead) {
        // Behind: the transition generated FFT_SIZE frames before, so a spectral frame still
        // finds the sources it reads; before the note's frame FFT_SIZE, the start's own.
        const int64_t back = g - FFT_SIZE;
        if (back >= 0) return static_cast<int32_t>(generatedSegment_[static_cast<std::size_t>(back & RING_MASK)]);
        return shared_.freeTiming() ? ahead : 0;
    };
    int32_t ahead = 0, behind = 0;
    int64_t count = 0;
    if (shared_.freeTiming()) {
        const double target = morphTarget_;
        double morph = std::isfinite(genMorph_) ? genMorph_ : target;
        for (; count < limit; ++count) {
            const double next = shared_.nextMorph(morph, target);
            const double place = timeline.freePlace(next);
            const int32_t a = timeline.segmentOf(place);
            const int32_t b = segmentAt(from + count, a);
            if (count == 0) {
                ahead = a;
                behind = b;
            } else if (a != ahead || b != behind) {
                break;
            }
            morph = next;
            const std::size_t i = static_cast<std::size_t>((from + count) & RING_MASK);
            generatedPlace_[i] = place;
            generatedSegment_[i] = static_cast<int8_t>(a);
        }
        genMorph_ = morph;
    } else {
        const SegmentRun run = timeline.syncedRunAt(settings, from, limit);
        ahead = run.segment;
        behind = segmentAt(from, ahead);
        for (; count < run.frames; ++count) {
            if (count > 0 && segmentAt(from + count, ahead) != behind) break;
            const std::size_t i = static_cast<std::size_t>((from + count) & RING_MASK);
            generatedPlace_[i] = run.position + run.step * static_cast<double>(count);
            generatedSegment_[i] = static_cast<int8_t>(ahead);
        }
    }

    // The mark is where this run can be made again from: the state after the frame before it.
    pushMark(from, ahead);
    if (pitch_.to != static_cast<double>(transpose_)) {
        // A new key's pitch: from what sounds here, over the glide.
        pitch_.from = pitch_.at(from);
        pitch_.to = static_cast<double>(transpose_);
        pitch_.glideStart = from;
        pitch_.glideFrames = pendingGlideFrames_;
    }
    // The pitch across the run: the glide's and the smoothed bend's values at both ends.
    double bendEnd = bendTarget_;
    if (pitch_.bend != bendTarget_) {
        const double bendKept = std::pow(1.0 - shared_.bendStep, static_cast<double>(count));
        bendEnd = bendTarget_ + (pitch_.bend - bendTarget_) * bendKept;
        if (std::fabs(bendEnd - bendTarget_) < 1e-7) bendEnd = bendTarget_;
    }
    const double semitonesFrom = pitch_.at(from) + pitch_.bend;
    const double semitonesTo = pitch_.at(from + count) + bendEnd;
    pitch_.bend = bendEnd;

    const int sourceCount = settings.sourceCount;
    for (int s = 0; s < SLOT_COUNT; ++s) {
        Reader& reader = readers_[static_cast<std::size_t>(s)];
        const bool needed = s < sourceCount && (s == ahead || s == ahead + 1 || s == behind || s == behind + 1);
        if (!needed) {
            if (reader.inUse) deactivate(s, from);
            reader.inUse = false;  // its ring is not written while it is not needed
            continue;
        }
        if (!reader.inUse) {
            activate(s, from);
            reader.inUse = true;
        }
        readRun(s, from, count, semitonesFrom, semitonesTo);
    }
    return count;
}

void Voice::activate(int slot, int64_t frame) {
    // A slot needed anew starts at its start point; frames of its ring that a spectral frame or
    // a grain may still read behind this one are silence.
    const std::size_t at = static_cast<std::size_t>(slot);
    if (!shared_.views[at].empty()) readers_[at].position = static_cast<double>(shared_.windows[at].from);
    // A spectral frame centred at or after it reaches FFT_SIZE / 2 back (the note's first frame,
    // centred FFT_SIZE / 4 before its start, three quarters), a grain its look-back.
    const int64_t reach = std::max<int64_t>(FFT_SIZE * 3 / 4, static_cast<int64_t>(std::ceil(GRAIN_LOOKBACK_SECONDS * shared_.rate))) +
                          MARK_SPACING;
    const int64_t first = std::max(writtenTo_[at], frame - std::min<int64_t>(reach, RING / 2));
    if (first < frame) {
        fillRing(ringLeft(slot), first, frame, 0.0f);
        fillRing(ringRight(slot), first, frame, 0.0f);
    }
}

void Voice::deactivate(int slot, int64_t frame) {
    // A spectral frame centred before this frame still reads FFT_SIZE / 2 past it: silence there,
    // as the ring of a source not needed holds.
    const int64_t end = frame + FFT_SIZE / 2 + MARK_SPACING;
    fillRing(ringLeft(slot), frame, end, 0.0f);
    fillRing(ringRight(slot), frame, end, 0.0f);
    writtenTo_[static_cast<std::size_t>(slot)] = end;
}

void Voice::readRun(int slot, int64_t from, int64_t count, double semitonesFrom, double semitonesTo) {
    const std::size_t at = static_cast<std::size_t>(slot);
    const SourceView& view = shared_.views[at];
    const SourceSettings& source = shared_.settings.sources[at];
    const SlotWindow& window = shared_.windows[at];
    writtenTo_[at] = from + count;
    double& position = readers_[at].position;
    // An empty slot, or a source without loop that has reached its end, is silence.
    if (view.empty() || (!source.loop && position >= static_cast<double>(window.to))) {
        fillRing(ringLeft(slot), from, from + count, 0.0f);
        fillRing(ringRight(slot), from, from + count, 0.0f);
        return;
    }
    // The step at a pitch, worked out again only when the pitch or the window moved.
    StepCache& cache = steps_[at];
    if (cache.semitones != semitonesFrom || cache.windows != shared_.windowsVersion) {
        cache.semitones = semitonesFrom;
        cache.windows = shared_.windowsVersion;
        cache.step = shared_.stepOf(slot, semitonesFrom);
    }
    const double step = cache.step;
    const double stepChange = semitonesTo == semitonesFrom || count <= 0
                                  ? 0.0
                                  : (shared_.stepOf(slot, semitonesTo) - step) / static_cast<double>(count);
    position = readSource(view, position, window.from, window.to, source.loop, step, stepChange, source.gainFactor,
                          ringLeft(slot), ringRight(slot), from, count);
}

void Voice::makeSpectralFrame(int64_t end) {
    const int64_t centre = std::max<int64_t>(end - FFT_SIZE / 2, 0);
    const std::size_t i = static_cast<std::size_t>(centre & RING_MASK);
    const int32_t first = generatedSegment_[i];
    const double amount = shared_.timeline.curveOf(shared_.settings, first).amountAt(generatedPlace_[i]);
    const int32_t type = shared_.settings.transitions[static_cast<std::size_t>(first)].type;
    spectral_.makeFrame(ringLeft(first), ringRight(first), ringLeft(first + 1), ringRight(first + 1), end,
                        type, amount, std::max(outFrame_, overlapFrom_), overlapLeft_.data(),
                        overlapRight_.data());
}

void Voice::pushMark(int64_t frame, int32_t ahead) {
    // Marks wholly behind the output frame are of no more use.
    while (markCount_ > 0 && marks_[static_cast<std::size_t>(markFirst_)].frame < outFrame_) {
        markFirst_ = (markFirst_ + 1) % MARK_CAPACITY;
        --markCount_;
    }
    if (markCount_ == MARK_CAPACITY) {
        markFirst_ = (markFirst_ + 1) % MARK_CAPACITY;
        --markCount_;
    }
    Mark& mark = marks_[static_cast<std::size_t>((markFirst_ + markCount_) % MARK_CAPACITY)];
    mark.frame = frame;
    mark.ahead = ahead;
    mark.morph = genMorph_;
    mark.pitch = pitch_;
    mark.readers = readers_;
    mark.writtenTo = writtenTo_;
    ++markCount_;
}

void Voice::requestRemake() {
    if (!playing_ || generatedTo_ <= outFrame_) return;
    remakePending_ = true;
}

bool Voice::remakeDue() const {
    return remakePending_ && outFrame_ - lastRemakeAt_ >= HOP;
}

void Voice::remakeNow() {
    if (!playing_) return;
    remakeFromOutput(0);
}

void Voice::remakeFromOutput(int64_t delay) {
    remakePending_ = false;
    lastRemakeAt_ = outFrame_;
    catchUpTo_ = -1;
    if (!shared_.loaded || generatedTo_ <= outFrame_ + delay) return;
    // The first mark at or after `delay` frames past the output frame: the frames before it
    // stay as made and play while the frames after it are made again, a little in each block.
    int32_t found = -1;
    for (int32_t k = 0; k < markCount_; ++k) {
        if (marks_[static_cast<std::size_t>((markFirst_ + k) % MARK_CAPACITY)].frame >= outFrame_ + delay) {
            found = k;
            break;
        }
    }
    if (found < 0) return;  // nothing ahead to make again
    const Mark& mark = marks_[static_cast<std::size_t>((markFirst_ + found) % MARK_CAPACITY)];
    const int64_t from = mark.frame;
    readers_ = mark.readers;
    writtenTo_ = mark.writtenTo;
    pitch_ = mark.pitch;
    // The free-timing Morph as the output will have smoothed it by the frame before `from`.
    const double target = morphTarget_;
    const double kept = std::pow(1.0 - shared_.morphStep, static_cast<double>(from - outFrame_));
    genMorph_ = target + (outMorph_ - target) * kept;
    if (!std::isfinite(genMorph_)) genMorph_ = target;
    markCount_ = found;
    clearOverlap(from, generatedTo_);
    overlapFrom_ = from;
    generatedTo_ = from;
    if (from > outFrame_) {
        catchUpFrom_ = outFrame_;
        catchUpTo_ = from;
    }
}

int64_t Voice::generationTarget(int64_t outputEnd) const {
    const int64_t target = outputEnd + lookAhead();
    if (catchUpTo_ <= outputEnd) return target;
    // While the output plays what was made before the remade frames, those are made at the
    // pace that has the look-ahead whole when the output reaches them.
    const double share = static_cast<double>(outputEnd - catchUpFrom_) / static_cast<double>(catchUpTo_ - catchUpFrom_);
    return std::min(target, catchUpTo_ + static_cast<int64_t>(std::ceil(share * static_cast<double>(lookAhead()))));
}

void Voice::clearOverlap(int64_t from, int64_t to) {
    to = std::min(to, from + RING);
    fillRing(overlapLeft_.data(), from, to, 0.0f);
    fillRing(overlapRight_.data(), from, to, 0.0f);
}

bool Voice::aheadStaysIn(int32_t segment) const {
    for (int64_t x = outFrame_; x < generatedTo_; ++x) {
        if (generatedSegment_[static_cast<std::size_t>(x & RING_MASK)] != segment) return false;
    }
    return true;
}

void Voice::setBend(double semitones) {
    if (!std::isfinite(semitones) || semitones == bendTarget_) return;
    bendTarget_ = semitones;
    if (!playing_) pitch_.bend = semitones;
    requestRemake();
}

void Voice::setMorphTarget(double morph) {
    if (!std::isfinite(morph) || morph == morphTarget_) return;
    morphTarget_ = morph;
    if (!playing_ || !shared_.freeTiming()) return;
    // While the Morph keeps to the transition the look-ahead was made in, the same sources are
    // read: the output takes the new value at once and later spectral frames as they are made.
    const Timeline& timeline = shared_.timeline;
    const int32_t now = timeline.segmentOf(timeline.freePlace(outMorph_));
    if (timeline.segmentOf(timeline.freePlace(morph)) == now && aheadStaysIn(now)) {
        const double kept = std::pow(1.0 - shared_.morphStep, static_cast<double>(generatedTo_ - outFrame_));
        genMorph_ = morph + (outMorph_ - morph) * kept;
        return;
    }
    requestRemake();
}

void Voice::timelineMoved() {
    if (!playing_ || generatedTo_ <= outFrame_) return;
    const Timeline& timeline = shared_.timeline;
    if (shared_.freeTiming()) {
        const int32_t now = timeline.segmentOf(timeline.freePlace(outMorph_));
        if (timeline.segmentOf(timeline.freePlace(morphTarget_)) != now || !aheadStaysIn(now)) requestRemake();
        return;
    }
    // Synced: only where the generated frames would now lie in another transition.
    for (int64_t x = outFrame_; x < generatedTo_;) {
        const SegmentRun run = timeline.syncedRunAt(shared_.settings, x, generatedTo_ - x);
        for (int64_t j = 0; j < run.frames; ++j) {
            if (generatedSegment_[static_cast<std::size_t>((x + j) & RING_MASK)] != run.segment) {
                requestRemake();
                return;
            }
        }
        x += run.frames;
    }
}

}  // namespace tolvane
