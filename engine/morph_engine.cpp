// Construction, settings, tempo and the event loop of the morph engine's voice.
#include "engine/morph_engine.hpp"

#include <algorithm>
#include <cmath>

#include "engine/source_reading.hpp"

namespace tolvane {

namespace {

// A usable output rate: anything not a finite positive number plays as 48000 Hz.
double usableRate(double rate) { return (std::isfinite(rate) && rate > 0.0) ? rate : 48000.0; }

}  // namespace

MorphEngine::MorphEngine(double rate)
    : rate_(usableRate(rate)),
      freeMorphAt_(RING, 0.0),
      tailLeft_(TAIL_CAPACITY, 0.0f),
      tailRight_(TAIL_CAPACITY, 0.0f),
      tailScratch_(2 * TAIL_CAPACITY, 0.0f),
      rings_(static_cast<std::size_t>(2 * SLOT_COUNT) * RING, 0.0f),
      overlapLeft_(RING, 0.0f),
      overlapRight_(RING, 0.0f) {
    prepareSourceReading();  // the kernel's tables, before the first block
    for (std::size_t g = 0; g < grains_.size(); ++g) grains_[g].age = 0.25 * static_cast<double>(g);
    silentFrom_.fill(-static_cast<int64_t>(RING));  // the rings start out zeroed
    freeMorph_ = settings_.params[ParamMorph];
    morphStep_ = 1.0 - std::exp(-1.0 / (MORPH_SMOOTHING_SECONDS * rate_));
    refreshReadWindows();
}

void MorphEngine::setSampleRate(double rate) {
    rate_ = usableRate(rate);
    morphStep_ = 1.0 - std::exp(-1.0 / (MORPH_SMOOTHING_SECONDS * rate_));
    refreshTimeline();
    refreshReadWindows();
}

void MorphEngine::setTempo(double bpm) {
    // Not above 0 (or not a number) plays at 120; an infinite tempo too, as no length follows from it.
    double value = (bpm > 0.0 && std::isfinite(bpm)) ? bpm : 120.0;
    value = std::max(value, 20.0);
    if (value == tempo_) return;
    tempo_ = value;
    const auto lengths = lengths_;
    refreshTimeline();
    // The sounding position moves to where the new lengths put it: the look-ahead follows.
    if (lengths != lengths_) rewindLookAhead();
}

void MorphEngine::setSettings(const EngineSettings& settings) {
    rewindLookAhead();  // the readers go back under the settings they were made with
    settings_ = settings;
    loaded_ = true;
    if (!playing_) freeMorph_ = settings_.params[ParamMorph];
    refreshTimeline();
    refreshReadWindows();
}

void MorphEngine::setParameter(int index, double value) {
    if (index < 0 || index >= PARAM_COUNT) return;
    const std::size_t at = static_cast<std::size_t>(index);
    const double before = settings_.params[at];
    settings_.params[at] = value;
    if (before == value) return;
    if (index == ParamLengthUnit) refreshTimeline();
    // Where the timeline sounds changed: the look-ahead is made again from the output frame.
    if (index == ParamLengthUnit || index == ParamSync || index == ParamPlayMode) rewindLookAhead();
    if (index == ParamMorph && freeTiming()) retargetFreeMorph();
}

void MorphEngine::process(float* left, float* right, uint32_t frames, const NoteEvent* events,
                          uint32_t count) {
    uint32_t pos = 0;
    for (uint32_t e = 0; e < count; ++e) {
        const uint32_t at = std::min(events[e].frame, frames);
        if (pos < at) {
            render(left, right, pos, at);
            mixTail(left, right, pos, at);
            pos = at;
        }
        applyEvent(events[e]);
    }
    if (pos < frames) {
        render(left, right, pos, frames);
        mixTail(left, right, pos, frames);
    }
}

void MorphEngine::applyEvent(const NoteEvent& event) {
    if (event.kind == NoteEvent::AllSoundOff) {
        playing_ = false;
        heldCount_ = 0;
        level_ = 0.0;
        tailLength_ = 0;
        return;
    }
    if (!loaded_) return;

    switch (event.kind) {
    case NoteEvent::NoteOn: {
        const int32_t note = std::clamp(event.note, 0, 127);
        const int32_t t = settings_.params[ParamKeysTranspose] >= 0.5 ? note - ROOT_KEY : 0;
        removeHeldKey(note);
        const bool pitchChanged = transpose_ != t;
        const bool restart = !playing_ || heldCount_ == 0;
        if (restart && playing_) {
            captureTail();  // the sounding voice fades out under the new note
        } else if (!restart && pitchChanged) {
            rewindLookAhead();  // legato: the new pitch from this frame on
        }
        if (heldCount_ < HELD_KEY_CAPACITY) held_[static_cast<std::size_t>(heldCount_++)] = HeldKey{note, t};
        transpose_ = t;
        velocityGain_ = 0.3 + 0.7 * event.velocity;
        releasing_ = false;
        if (pitchChanged) refreshReadWindows();
        if (restart) startTimeline();
        break;
    }
    case NoteEvent::NoteOff: {
        if (heldCount_ == 0) {
            releasing_ = true;
            break;
        }
        const int32_t note = std::clamp(event.note, 0, 127);
        removeHeldKey(note);
        if (heldCount_ > 0) {
            const int32_t t = held_[static_cast<std::size_t>(heldCount_ - 1)].transpose;
            if (t != transpose_) {
                rewindLookAhead();
                transpose_ = t;
                refreshReadWindows();
            }
        } else {
            releasing_ = true;
        }
        break;
    }
    case NoteEvent::AllNotesOff:
        heldCount_ = 0;
        releasing_ = true;
        break;
    default:
        break;
    }
}

void MorphEngine::removeHeldKey(int32_t note) {
    int32_t kept = 0;
    for (int32_t k = 0; k < heldCount_; ++k) {
        const HeldKey key = held_[static_cast<std::size_t>(k)];
        if (key.note != note) held_[static_cast<std::size_t>(kept++)] = key;
    }
    heldCount_ = kept;
}

void MorphEngine::startTimeline() {
    playing_ = true;
    outFrame_ = 0;
    generatedTo_ = 0;
    std::fill(rings_.begin(), rings_.end(), 0.0f);
    silentFrom_.fill(-static_cast<int64_t>(RING));
    std::fill(overlapLeft_.begin(), overlapLeft_.end(), 0.0f);
    std::fill(overlapRight_.begin(), overlapRight_.end(), 0.0f);
    for (Reader& reader : readers_) reader.inUse = false;
    rhythmShare_ = 0.0;
    genMorph_ = freeMorph_;
    markCount_ = 0;
    markNext_ = true;
    generateTo(FFT_SIZE);
}

}  // namespace tolvane
