// Source readers and the look-ahead rings: each needed slot is read one timeline frame ahead.
#include <algorithm>
#include <cmath>
#include <type_traits>

#include "engine/morph_engine.hpp"
#include "engine/simd_paths.hpp"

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
        const SegmentRun ahead = segmentRunAt(g, limit);
        const SegmentRun behind = segmentRunAt(g - FFT_SIZE, ahead.frames);
        generateRun(g, behind.frames, ahead.segment, behind.segment);
        generatedTo_ = g + behind.frames;
        if (needsSpectra_ && generatedTo_ % HOP == 0) makeSpectralFrame();
    }
}

void MorphEngine::generateRun(int64_t from, int64_t count, int32_t ahead, int32_t behind) {
    const int sourceCount = settings_.sourceCount;
    for (int s = 0; s < SLOT_COUNT; ++s) {
        Reader& reader = readers_[static_cast<std::size_t>(s)];
        const bool needed = s < sourceCount && (s == ahead || s == ahead + 1 || s == behind || s == behind + 1);
        if (!needed) {
            reader.inUse = false;
            writeSilence(s, from, count);
            continue;
        }
        if (views_[static_cast<std::size_t>(s)].empty()) {
            reader.inUse = true;
            writeSilence(s, from, count);
            continue;
        }
        const ReadWindow& window = windows_[static_cast<std::size_t>(s)];
        if (!reader.inUse) reader.position = static_cast<double>(window.from);
        reader.inUse = true;
        // A source without loop that has reached its end stays silent where it is.
        if (!settings_.sources[static_cast<std::size_t>(s)].loop &&
            reader.position >= static_cast<double>(window.to)) {
            writeSilence(s, from, count);
            continue;
        }
        readRun(s, from, count);
    }
}

namespace {

// Reads `count` frames of a source into its rings from timeline frame `from` on, moving the
// position by `step` per frame: linear interpolation in double, gain applied, stored as floats.
template <bool Mono, bool Loop>
double readFrames(const SourceView& view, double position, double start, double to, double step,
                  double gain, float* TOLVANE_RESTRICT ringL, float* TOLVANE_RESTRICT ringR,
                  int64_t from, int64_t count) {
    const float* TOLVANE_RESTRICT left = view.left;
    const float* TOLVANE_RESTRICT right = view.right;
    const int64_t last = view.frames - 1;
    for (int64_t g = from; g < from + count; ++g) {
        const std::size_t i = static_cast<std::size_t>(g & RING_MASK);
        // A looping source left past its end (a shorter sound or an earlier end set while it
        // plays) comes back into its window instead of falling silent.
        if (Loop && position >= to) position = start + std::fmod(position - to, to - start);
        if (position < to) {
            const int64_t k = static_cast<int64_t>(position);
            const int64_t next = std::min(k + 1, last);
            const double f = position - static_cast<double>(k);
            const double l0 = left[k];
            const double valueL = l0 + (static_cast<double>(left[next]) - l0) * f;
            double valueR = valueL;
            if (!Mono) {
                const double r0 = right[k];
                valueR = r0 + (static_cast<double>(right[next]) - r0) * f;
            }
            position += step;
            if (Loop && position >= to) position = start + std::fmod(position - to, to - start);
            ringL[i] = static_cast<float>(valueL * gain);
            ringR[i] = static_cast<float>(valueR * gain);
        } else {
            ringL[i] = 0.0f;
            ringR[i] = 0.0f;
        }
    }
    return position;
}

}  // namespace

void MorphEngine::readRun(int slot, int64_t from, int64_t count) {
    const std::size_t at = static_cast<std::size_t>(slot);
    const SourceView& view = views_[at];
    const SourceSettings& source = settings_.sources[at];
    const ReadWindow& window = windows_[at];
    const double start = static_cast<double>(window.from);
    const double to = static_cast<double>(window.to);
    const bool mono = view.right == view.left;
    double& position = readers_[at].position;
    silentFrom_[at] = NOT_SILENT;
    const auto read = [&](auto mono, auto loop) {
        position = readFrames<decltype(mono)::value, decltype(loop)::value>(
            view, position, start, to, window.step, source.gainFactor, ringLeft(slot),
            ringRight(slot), from, count);
    };
    if (source.loop) {
        if (mono) read(std::true_type{}, std::true_type{});
        else read(std::false_type{}, std::true_type{});
    } else {
        if (mono) read(std::true_type{}, std::false_type{});
        else read(std::false_type{}, std::false_type{});
    }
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

void MorphEngine::makeSpectralFrame() {
    const MorphPoint point = morphAt(positionAt(generatedTo_ - FFT_SIZE / 2));
    const int first = point.segment;
    const int32_t type = settings_.transitions[static_cast<std::size_t>(first)].type;
    spectral_.makeFrame(ringLeft(first), ringRight(first), ringLeft(first + 1), ringRight(first + 1),
                        generatedTo_, type, point.amount, outFrame_, overlapLeft_.data(),
                        overlapRight_.data());
}

}  // namespace tolvane
