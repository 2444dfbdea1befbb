#include "source_reading.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "engine/morph_engine.hpp"

namespace tolvane::tools {
namespace {

// A share of a sound's frames as a frame, floor(share x frames), held within lo..hi.
int64_t frameAt(double share, int64_t frames, int64_t lo, int64_t hi) {
    const double place = std::floor(share * static_cast<double>(frames));
    if (!(place > static_cast<double>(lo))) return lo;
    return place >= static_cast<double>(hi) ? hi : static_cast<int64_t>(place);
}

struct Region {
    double from = 0.0, to = 0.0, step = 0.0;
    bool loop = false, usable = false;
};

Region regionOf(const SourceSettings& source, const SoundRef& sound, double rate) {
    Region region;
    if (!sound || sound->frames() < 2) return region;
    const auto frames = static_cast<int64_t>(sound->frames());
    const int64_t from = frameAt(source.start, frames, 0, frames - 2);
    region.from = static_cast<double>(from);
    region.to = static_cast<double>(std::max(frameAt(source.end, frames, 0, frames), from + 2));
    region.step = std::pow(2.0, source.pitch / 12.0) * sound->sampleRate / rate;
    region.loop = source.loop;
    region.usable = true;
    return region;
}

}  // namespace

double sourcesBandEdge(const EngineSettings& settings, const RenderSounds& sounds) {
    double edge = 0.0;
    for (int s = 0; s < settings.sourceCount && s < SLOT_COUNT; ++s) {
        const SoundRef& sound = sounds[static_cast<std::size_t>(s)];
        if (!sound) continue;
        edge = std::max(edge, sound->sampleRate / 2.0 * std::pow(2.0, settings.sources[static_cast<std::size_t>(s)].pitch / 12.0));
    }
    return edge;
}

std::vector<int64_t> readerWrapFrames(const EngineSettings& settings, const RenderSounds& sounds, double rate,
                                      double bpm, int64_t frames) {
    auto engine = std::make_unique<MorphEngine>(rate);
    engine->setTempo(bpm);
    engine->setSettings(settings);
    std::array<Region, SLOT_COUNT> regions{};
    for (int s = 0; s < SLOT_COUNT; ++s)
        regions[static_cast<std::size_t>(s)] = regionOf(settings.sources[static_cast<std::size_t>(s)], sounds[static_cast<std::size_t>(s)], rate);

    std::array<double, SLOT_COUNT> positions{};
    std::array<bool, SLOT_COUNT> inUse{};
    std::vector<int64_t> wraps;
    for (int64_t g = 0; g < frames;) {
        const SegmentRun aheadRun = engine->segmentRunAt(g, frames - g);
        const SegmentRun behindRun = engine->segmentRunAt(g - FFT_SIZE, aheadRun.frames);
        const int32_t ahead = aheadRun.segment, behind = behindRun.segment;
        const int64_t count = behindRun.frames;
        for (int s = 0; s < SLOT_COUNT; ++s) {
            const std::size_t at = static_cast<std::size_t>(s);
            const bool needed = s < settings.sourceCount && (s == ahead || s == ahead + 1 || s == behind || s == behind + 1);
            const Region& region = regions[at];
            if (!needed || !region.usable) {
                inUse[at] = needed;
                continue;
            }
            if (!inUse[at]) positions[at] = region.from;
            inUse[at] = true;
            if (!region.loop) continue;
            double& position = positions[at];
            const double length = region.to - region.from;
            for (int64_t k = g; k < g + count; ++k) {
                if (position >= region.to) position = region.from + std::fmod(position - region.to, length);
                position += region.step;
                if (position >= region.to) {
                    position = region.from + std::fmod(position - region.to, length);
                    wraps.push_back(k + 1);
                }
            }
        }
        g += count;
    }
    std::sort(wraps.begin(), wraps.end());
    return wraps;
}

}  // namespace tolvane::tools
