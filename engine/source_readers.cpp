// Source readers and the look-ahead rings: each needed slot is read one timeline frame ahead.
#include <algorithm>
#include <cmath>

#include "engine/morph_engine.hpp"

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

void MorphEngine::generate() {
    const int64_t g = generatedTo_;
    const int ahead = morphAt(positionAt(g)).segment;
    const int behind = morphAt(positionAt(g - FFT_SIZE)).segment;
    const int sourceCount = settings_.sourceCount;
    const std::size_t at = static_cast<std::size_t>(g & RING_MASK);

    for (int s = 0; s < SLOT_COUNT; ++s) {
        const std::size_t slot = static_cast<std::size_t>(s);
        float* ringL = ringLeft(s);
        float* ringR = ringRight(s);
        Reader& reader = readers_[slot];
        const bool needed = s < sourceCount && (s == ahead || s == ahead + 1 || s == behind || s == behind + 1);
        if (!needed) {
            reader.inUse = false;
            ringL[at] = 0.0f;
            ringR[at] = 0.0f;
            continue;
        }
        const SourceView& view = views_[slot];
        if (view.empty()) {
            reader.inUse = true;
            ringL[at] = 0.0f;
            ringR[at] = 0.0f;
            continue;
        }
        const ReadWindow& window = windows_[slot];
        const SourceSettings& source = settings_.sources[slot];
        const double from = static_cast<double>(window.from);
        const double to = static_cast<double>(window.to);
        if (!reader.inUse) reader.position = from;
        reader.inUse = true;
        // A looping source left past its end (a shorter sound or an earlier end set while it
        // plays) comes back into its window instead of falling silent.
        if (source.loop && reader.position >= to) reader.position = from + std::fmod(reader.position - to, to - from);

        if (reader.position < to) {
            const int64_t i = static_cast<int64_t>(reader.position);
            const int64_t next = std::min(i + 1, view.frames - 1);
            const double f = reader.position - static_cast<double>(i);
            const double l0 = view.left[i];
            const double left = l0 + (static_cast<double>(view.left[next]) - l0) * f;
            double right = left;
            if (view.right != view.left) {
                const double r0 = view.right[i];
                right = r0 + (static_cast<double>(view.right[next]) - r0) * f;
            }
            reader.position += window.step;
            if (reader.position >= to && source.loop) reader.position = from + std::fmod(reader.position - to, to - from);
            ringL[at] = static_cast<float>(left * source.gainFactor);
            ringR[at] = static_cast<float>(right * source.gainFactor);
        } else {
            ringL[at] = 0.0f;
            ringR[at] = 0.0f;
        }
    }

    generatedTo_ += 1;
    if (needsSpectra_ && generatedTo_ % HOP == 0) {
        const MorphPoint point = morphAt(positionAt(generatedTo_ - FFT_SIZE / 2));
        const int first = point.segment;
        const int32_t type = settings_.transitions[static_cast<std::size_t>(first)].type;
        spectral_.makeFrame(ringLeft(first), ringRight(first), ringLeft(first + 1), ringRight(first + 1),
                            generatedTo_, type, point.amount, outFrame_, overlapLeft_.data(),
                            overlapRight_.data());
    }
}

}  // namespace tolvane
