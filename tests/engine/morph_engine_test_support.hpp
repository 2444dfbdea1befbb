#pragma once
// A small rig for the morph engine tests: sounds kept alive, settings helpers, rendering and
// measuring helpers.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "engine/morph_engine.hpp"
#include "tests/support/tone_level.hpp"

namespace tolvane::testing {

constexpr double TEST_RATE = 48000.0;
constexpr double TWO_PI = 6.283185307179586;

// Settings for measuring: seconds as the length unit, synced loop, 1 ms attack, 5 ms release,
// mix 1, width 1, 0 dB; `count` sources joined by Crossfade transitions of one second.
inline EngineSettings measuringSettings(int count = 2) {
    EngineSettings s;
    s.params[ParamSync] = 1.0;
    s.params[ParamPlayMode] = 0.0;
    s.params[ParamLengthUnit] = 1.0;
    s.params[ParamKeysTranspose] = 1.0;
    s.params[ParamAttack] = 1.0;
    s.params[ParamRelease] = 5.0;
    s.params[ParamMix] = 1.0;
    s.params[ParamWidth] = 1.0;
    s.params[ParamOutputLevel] = 0.0;
    s.sourceCount = count;
    s.transitionCount = count - 1;
    for (int k = 0; k < count - 1; ++k) s.transitions[static_cast<std::size_t>(k)].length = 1.0;
    return s;
}

// Gives transition k a type, a length and a curve table.
inline void setTransition(EngineSettings& s, int k, int32_t type, double length,
                          std::initializer_list<float> table) {
    TransitionSettings& t = s.transitions[static_cast<std::size_t>(k)];
    t.type = type;
    t.length = length;
    t.table.fill(0.0f);
    t.tableLength = static_cast<int32_t>(table.size());
    std::size_t i = 0;
    for (float v : table) t.table[i++] = v;
}

inline std::vector<float> sine(double hz, int64_t frames, double amplitude = 0.5,
                               double rate = TEST_RATE) {
    std::vector<float> out(static_cast<std::size_t>(frames));
    for (int64_t i = 0; i < frames; ++i)
        out[static_cast<std::size_t>(i)] = static_cast<float>(amplitude * std::sin(TWO_PI * hz * static_cast<double>(i) / rate));
    return out;
}

inline std::vector<float> constant(float value, int64_t frames) {
    return std::vector<float>(static_cast<std::size_t>(frames), value);
}

// Sample i holds i × slope: the value tells which frame was read.
inline std::vector<float> ramp(int64_t frames, double slope = 0.0005) {
    std::vector<float> out(static_cast<std::size_t>(frames));
    for (int64_t i = 0; i < frames; ++i) out[static_cast<std::size_t>(i)] = static_cast<float>(static_cast<double>(i) * slope);
    return out;
}

inline NoteEvent noteOn(int note, double velocity = 1.0, uint32_t frame = 0) {
    return NoteEvent{NoteEvent::NoteOn, frame, note, velocity};
}
inline NoteEvent noteOff(int note, uint32_t frame = 0) { return NoteEvent{NoteEvent::NoteOff, frame, note, 0.0}; }
inline NoteEvent allNotesOff(uint32_t frame = 0) { return NoteEvent{NoteEvent::AllNotesOff, frame, 0, 0.0}; }
inline NoteEvent allSoundOff(uint32_t frame = 0) { return NoteEvent{NoteEvent::AllSoundOff, frame, 0, 0.0}; }

struct Stereo {
    std::vector<float> left, right;
};

// One engine with the sounds it plays.
class Rig {
public:
    explicit Rig(double rate = TEST_RATE) : engine(std::make_unique<MorphEngine>(rate)) {}

    void sound(int slot, std::vector<float> left, std::vector<float> right = {}, double rate = TEST_RATE) {
        Stored& s = stored_[static_cast<std::size_t>(slot)];
        s.left = std::move(left);
        s.right = std::move(right);
        SourceView view;
        view.left = s.left.data();
        view.right = s.right.empty() ? s.left.data() : s.right.data();
        view.frames = static_cast<int64_t>(s.left.size());
        view.rate = rate;
        engine->setSource(slot, view);
    }

    // Renders `frames` frames in blocks of 256, the events applied in the first block.
    Stereo run(int64_t frames, std::initializer_list<NoteEvent> events = {}) {
        Stereo out;
        out.left.assign(static_cast<std::size_t>(frames), 0.0f);
        out.right.assign(static_cast<std::size_t>(frames), 0.0f);
        std::vector<NoteEvent> list(events);
        for (int64_t done = 0; done < frames;) {
            const uint32_t n = static_cast<uint32_t>(std::min<int64_t>(256, frames - done));
            const std::size_t at = static_cast<std::size_t>(done);
            engine->process(out.left.data() + at, out.right.data() + at, n,
                            done == 0 ? list.data() : nullptr, done == 0 ? static_cast<uint32_t>(list.size()) : 0);
            done += n;
        }
        return out;
    }

    std::unique_ptr<MorphEngine> engine;

private:
    struct Stored {
        std::vector<float> left, right;
    };
    std::array<Stored, SLOT_COUNT> stored_{};
};

// Frequency in Hz from the rising zero crossings of samples [from, to).
inline double frequencyOf(const std::vector<float>& x, std::size_t from, std::size_t to,
                          double rate = TEST_RATE) {
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (std::size_t i = from + 1; i < to; ++i) {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f) {
            const double t = static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
            if (first < 0.0) first = t;
            last = t;
            ++crossings;
        }
    }
    if (crossings < 2) return 0.0;
    return (crossings - 1) / (last - first) * rate;
}

inline NoteEvent controller(int number, int value, int channel = 0, uint32_t frame = 0) {
    NoteEvent e{NoteEvent::Controller, frame, number, 0.0};
    e.channel = channel;
    e.value = value;
    return e;
}
inline NoteEvent pitchBend(int value, int channel = 0, uint32_t frame = 0) {
    NoteEvent e{NoteEvent::PitchBend, frame, 0, 0.0};
    e.channel = channel;
    e.value = value;
    return e;
}
inline NoteEvent channelPressure(int value, int channel = 0, uint32_t frame = 0) {
    NoteEvent e{NoteEvent::ChannelPressure, frame, 0, 0.0};
    e.channel = channel;
    e.value = value;
    return e;
}
inline NoteEvent polyPressure(int note, int value, int channel = 0, uint32_t frame = 0) {
    NoteEvent e{NoteEvent::PolyPressure, frame, note, 0.0};
    e.channel = channel;
    e.value = value;
    return e;
}
inline NoteEvent onChannel(NoteEvent e, int channel) {
    e.channel = channel;
    return e;
}

inline double rmsOf(const std::vector<float>& x, std::size_t from, std::size_t to) {
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / static_cast<double>(to - from));
}

// The largest sample-to-sample step in [from, to).
inline double largestStep(const std::vector<float>& x, std::size_t from, std::size_t to) {
    double step = 0.0;
    for (std::size_t i = from; i < to; ++i) step = std::max(step, std::fabs(static_cast<double>(x[i]) - x[i - 1]));
    return step;
}

inline double peakOf(const std::vector<float>& x, std::size_t from, std::size_t to) {
    double peak = 0.0;
    for (std::size_t i = from; i < to; ++i) peak = std::max(peak, std::fabs(static_cast<double>(x[i])));
    return peak;
}

}  // namespace tolvane::testing
