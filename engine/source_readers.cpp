// Source readers and the look-ahead rings: each needed slot is read one timeline frame ahead.
#include <algorithm>
#include <cmath>

#include "engine/morph_engine.hpp"
#include "engine/source_reading.hpp"

namespace tolvane {

namespace {

// floor(share × frames) clamped to lo..hi; not-a-number gives lo.
int64_t frameOfShare(double share, int64_t frames, int64_t lo, int64_t hi) {
    const double place = std::floor(share * static_cast<double>(frames));
    if (!(place > static_cast<double>(lo))) return lo;
    if (place >= static_cast<double>(hi)) return hi;
    return static_cast<int64_t>(place);
}

}  // namespace

void MorphEngine::setSource(int slot, const SourceView& view) {
    if (slot < 0 || slot >= SLOT_COUNT) return;
    const bool usable = !view.empty() && std::isfinite(view.rate) && view.rate > 0.0;
    views_[static_cast<std::size_t>(slot)] = usable ? view : SourceView{};
    refreshReadWindows();
}

void MorphEngine::refreshReadWindows() {
    for (int s = 0; s < SLOT_COUNT; ++s) {
        const std::size_t at = static_cast<std::size_t>(s);
        const SourceView& view = views_[at];
        const SourceSettings& source = settings_.sources[at];
        ReadWindow& window = windows_[at];
        if (view.empty()) {
            window = ReadWindow{};
            continue;
        }
        const int64_t n = view.frames;
        window.from = frameOfShare(source.start, n, 0, n - 2);
        window.to = std::max(frameOfShare(source.end, n, 0, n), window.from + 2);
        window.step = std::pow(2.0, (static_cast<double>(transpose_) + source.pitch) / 12.0) *
                      (view.rate / rate_);
    }
}

void MorphEngine::generateTo(int64_t target) {
    while (generatedTo_ < target) {
        const int64_t g = generatedTo_;
        int64_t limit = target - g;
        // A spectral frame follows each multiple of HOP: a run stops there.
        if (needsSpectra_) limit = std::min<int64_t>(limit, HOP - (g & (HOP - 1)));
        int32_t ahead = 0, behind = 0;
        int64_t count = 0;
        if (freeTiming()) {
            count = freeRunAt(g, limit, ahead, behind);
        } else {
            const SegmentRun aheadRun = segmentRunAt(g, limit);
            const SegmentRun behindRun = segmentRunAt(g - FFT_SIZE, aheadRun.frames);
            ahead = aheadRun.segment;
            behind = behindRun.segment;
            count = behindRun.frames;
        }
        generateRun(g, count, ahead, behind);
        generatedTo_ = g + count;
        if (needsSpectra_ && generatedTo_ % HOP == 0) makeSpectralFrame(generatedTo_);
    }
}

void MorphEngine::generateRun(int64_t from, int64_t count, int32_t ahead, int32_t behind) {
    const int sourceCount = settings_.sourceCount;
    // Set-up: which readers the run needs; a reader needed anew starts at its start point.
    std::array<bool, SLOT_COUNT> needed{};
    bool changed = false;
    for (int s = 0; s < SLOT_COUNT; ++s) {
        const std::size_t at = static_cast<std::size_t>(s);
        Reader& reader = readers_[at];
        needed[at] = s < sourceCount && (s == ahead || s == ahead + 1 || s == behind || s == behind + 1);
        if (!needed[at]) {
            changed |= reader.inUse;
            reader.inUse = false;
            continue;
        }
        if (!reader.inUse) {
            changed = true;
            if (!views_[at].empty()) reader.position = static_cast<double>(windows_[at].from);
        }
        reader.inUse = true;
    }
    if (changed || markNext_ || markCount_ == 0 ||
        from - marks_[static_cast<std::size_t>((markFirst_ + markCount_ - 1) % MARK_CAPACITY)].frame >= MARK_SPACING) {
        pushMark(from);
    }
    for (int s = 0; s < SLOT_COUNT; ++s) {
        const std::size_t at = static_cast<std::size_t>(s);
        if (!needed[at] || views_[at].empty()) {
            writeSilence(s, from, count);
            continue;
        }
        // A source without loop that has reached its end stays silent where it is.
        if (!settings_.sources[at].loop && readers_[at].position >= static_cast<double>(windows_[at].to)) {
            writeSilence(s, from, count);
            continue;
        }
        readRun(s, from, count);
    }
}

double MorphEngine::replayReader(int slot, double position, int64_t frames) const {
    // The same steps as readRun, without reading: where the reader is `frames` frames on.
    const std::size_t at = static_cast<std::size_t>(slot);
    const ReadWindow& window = windows_[at];
    return skipSource(position, window.from, window.to, settings_.sources[at].loop, window.step, frames);
}

void MorphEngine::readRun(int slot, int64_t from, int64_t count) {
    const std::size_t at = static_cast<std::size_t>(slot);
    const SourceSettings& source = settings_.sources[at];
    const ReadWindow& window = windows_[at];
    double& position = readers_[at].position;
    silentFrom_[at] = NOT_SILENT;
    position = readSource(views_[at], position, window.from, window.to, source.loop, window.step,
                          source.gainFactor, ringLeft(slot), ringRight(slot), from, count);
}

void MorphEngine::writeSilence(int slot, int64_t from, int64_t count) {
    int64_t& since = silentFrom_[static_cast<std::size_t>(slot)];
    if (since == NOT_SILENT) {
        since = from;
    } else if (from - since >= RING) {
        return;  // every entry of the ring is zero already
    }
    float* ringL = ringLeft(slot);
    float* ringR = ringRight(slot);
    for (int64_t g = from; g < from + count;) {
        const int64_t i = g & RING_MASK;
        const int64_t n = std::min(from + count - g, RING - i);
        std::fill(ringL + i, ringL + i + n, 0.0f);
        std::fill(ringR + i, ringR + i + n, 0.0f);
        g += n;
    }
}

void MorphEngine::makeSpectralFrame(int64_t end) {
    const int64_t centre = end - FFT_SIZE / 2;
    double position = 0.0;
    if (freeTiming()) {
        // The smoothed Morph generated for the frame's centre (frame 0's before the note).
        position = freePlace(freeMorphAt_[static_cast<std::size_t>(std::max<int64_t>(centre, 0) & RING_MASK)]);
    } else {
        position = positionAt(centre);
    }
    const MorphPoint point = morphAt(position);
    const int first = point.segment;
    const int32_t type = settings_.transitions[static_cast<std::size_t>(first)].type;
    spectral_.makeFrame(ringLeft(first), ringRight(first), ringLeft(first + 1), ringRight(first + 1),
                        end, type, point.amount, outFrame_, overlapLeft_.data(),
                        overlapRight_.data());
}

}  // namespace tolvane
