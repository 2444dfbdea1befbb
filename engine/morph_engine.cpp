// The engine: settings, tempo and sources for every voice, the events of a block, and the
// voices summed into the shared output stage.
#include "engine/morph_engine.hpp"

#include <algorithm>
#include <cmath>

#include "engine/source_reading.hpp"

namespace tolvane {

namespace {

constexpr double GRAIN_SECONDS = 0.09;
constexpr double GRAIN_LOOKBACK_SECONDS = 0.03;
constexpr double RHYTHM_FADE_SECONDS = 0.003;
constexpr double RELEASE_SHAPE = -5.0;
constexpr double REPORT_DECAY = 0.6;
constexpr double BEND_SMOOTHING_SECONDS = 0.003;
constexpr double VELOCITY_GLIDE_SECONDS = 0.005;   // a legato key's velocity is reached within this
constexpr double PRESSURE_SMOOTHING_SECONDS = 0.005;
constexpr double WRAP_FADE_SECONDS = 0.01;         // a loop wrap crosses over in this time
constexpr double REMAKE_DELAY_SECONDS = 0.005;     // a change is heard this much later, at most
constexpr uint32_t VOICE_SEED = 0x2468ACEu;

// A usable output rate: anything not a finite positive number plays as 48000 Hz.
double usableRate(double rate) { return (std::isfinite(rate) && rate > 0.0) ? rate : 48000.0; }

// floor(share × frames) clamped to lo..hi; not-a-number gives lo.
int64_t frameOfShare(double share, int64_t frames, int64_t lo, int64_t hi) {
    const double place = std::floor(share * static_cast<double>(frames));
    if (!(place > static_cast<double>(lo))) return lo;
    if (place >= static_cast<double>(hi)) return hi;
    return static_cast<int64_t>(place);
}

double smoothingStep(double seconds, double rate) { return 1.0 - std::exp(-1.0 / (seconds * rate)); }

// The remake delay in frames: a whole number of the generator's runs.
int64_t remakeDelayOf(double rate) {
    const int64_t frames = static_cast<int64_t>(std::ceil(REMAKE_DELAY_SECONDS * rate / 32.0)) * 32;
    return std::clamp<int64_t>(frames, 32, 1024);
}

}  // namespace

MorphEngine::MorphEngine(double rate)
    : shared_(std::make_unique<EngineShared>()),
      sumLeft_(Voice::RENDER_CHUNK, 0.0),
      sumRight_(Voice::RENDER_CHUNK, 0.0) {
    prepareSourceReading();  // the kernel's tables, before the first block
    shared_->rate = usableRate(rate);
    shared_->morphStep = smoothingStep(MORPH_SMOOTHING_SECONDS, shared_->rate);
    shared_->bendStep = smoothingStep(BEND_SMOOTHING_SECONDS, shared_->rate);
    shared_->remakeDelay = remakeDelayOf(shared_->rate);
    voices_.reserve(MAX_VOICES);
    for (int v = 0; v < MAX_VOICES; ++v)
        voices_.push_back(std::make_unique<Voice>(*shared_, VOICE_SEED + static_cast<uint32_t>(v) * 0x9E3779B9u));
    refreshReadWindows();
    refreshMorphTargets();
}

MorphEngine::MorphEngine(MorphEngine&&) noexcept = default;
MorphEngine& MorphEngine::operator=(MorphEngine&&) noexcept = default;
MorphEngine::~MorphEngine() = default;

void MorphEngine::setSampleRate(double rate) {
    EngineShared& shared = *shared_;
    shared.rate = usableRate(rate);
    shared.morphStep = smoothingStep(MORPH_SMOOTHING_SECONDS, shared.rate);
    shared.bendStep = smoothingStep(BEND_SMOOTHING_SECONDS, shared.rate);
    shared.remakeDelay = remakeDelayOf(shared.rate);
    if (shared.loaded) shared.timeline.refresh(shared.settings, shared.rate, shared.tempo);
    refreshReadWindows();
    for (auto& voice : voices_) voice->remakeNow();
}

void MorphEngine::setTempo(double bpm) {
    EngineShared& shared = *shared_;
    // Not above 0 (or not a number) plays at 120; an infinite tempo too, as no length follows from it.
    double value = (bpm > 0.0 && std::isfinite(bpm)) ? bpm : 120.0;
    value = std::max(value, 20.0);
    if (value == shared.tempo) return;
    shared.tempo = value;
    if (!shared.loaded) return;
    const Timeline before = shared.timeline;
    shared.timeline.refresh(shared.settings, shared.rate, shared.tempo);
    // The sounding place moves to where the new lengths put it: the look-ahead follows.
    if (!before.lengthsEqual(shared.timeline)) {
        for (auto& voice : voices_) voice->timelineMoved();
    }
}

void MorphEngine::setSettings(const EngineSettings& settings) {
    EngineShared& shared = *shared_;
    shared.settings = settings;
    shared.loaded = true;
    shared.timeline.refresh(shared.settings, shared.rate, shared.tempo);
    refreshReadWindows();
    controls_.settingsChanged(shared.settings);
    manager_.setVoiceCount(voices_, shared.settings.voices);
    for (auto& voice : voices_) {
        voice->setBend(controls_.bendOf(voice->channel()));
        voice->remakeNow();
    }
    refreshMorphTargets();
}

void MorphEngine::setParameter(int index, double value) {
    if (index < 0 || index >= PARAM_COUNT) return;
    EngineShared& shared = *shared_;
    const std::size_t at = static_cast<std::size_t>(index);
    const double before = shared.settings.params[at];
    shared.settings.params[at] = value;
    if (before == value) return;
    if (index == ParamLengthUnit && shared.loaded) shared.timeline.refresh(shared.settings, shared.rate, shared.tempo);
    // Where the timeline sounds changed: the look-ahead is made again from the output frame.
    if (index == ParamLengthUnit || index == ParamSync || index == ParamPlayMode) {
        for (auto& voice : voices_) voice->remakeNow();
    }
    if (index == ParamMorph) refreshMorphTargets();
}

void MorphEngine::setSource(int slot, const SourceView& view) {
    if (slot < 0 || slot >= SLOT_COUNT) return;
    const bool usable = !view.empty() && std::isfinite(view.rate) && view.rate > 0.0;
    shared_->views[static_cast<std::size_t>(slot)] = usable ? view : SourceView{};
    refreshReadWindows();
}

void MorphEngine::refreshReadWindows() {
    EngineShared& shared = *shared_;
    ++shared.windowsVersion;
    for (int s = 0; s < SLOT_COUNT; ++s) {
        const std::size_t at = static_cast<std::size_t>(s);
        const SourceView& view = shared.views[at];
        const SourceSettings& source = shared.settings.sources[at];
        SlotWindow& window = shared.windows[at];
        if (view.empty()) {
            window = SlotWindow{};
            continue;
        }
        const int64_t n = view.frames;
        window.from = frameOfShare(source.start, n, 0, n - 2);
        window.to = std::max(frameOfShare(source.end, n, 0, n), window.from + 2);
        window.rateRatio = view.rate / shared.rate;
        window.pitch = source.pitch;
    }
}

double MorphEngine::morphTargetOf(int32_t channel) const {
    // Free timing: the knob's place, and the wheel (or an MPE slide) toward the timeline's end.
    const double knob = shared_->settings.params[ParamMorph];
    const double wheel = 1.0 - (1.0 - controls_.wheel()) * (1.0 - controls_.slideOf(channel));
    return knob + wheel * (1.0 - knob);
}

void MorphEngine::refreshMorphTargets() {
    for (auto& voice : voices_) voice->setMorphTarget(morphTargetOf(voice->channel()));
}

void MorphEngine::prepare(Voice& voice, int32_t channel) {
    voice.setBend(controls_.bendOf(channel));
    voice.setMorphTarget(morphTargetOf(channel));
}

int64_t MorphEngine::glideFrames() const {
    if (manager_.voiceCount() != 1) return 0;
    const double frames = std::floor(shared_->settings.glide / 1000.0 * shared_->rate + 0.5);
    return std::isfinite(frames) && frames > 0.0 ? static_cast<int64_t>(frames) : 0;
}

void MorphEngine::process(float* left, float* right, uint32_t frames, const NoteEvent* events, uint32_t count) {
    uint32_t pos = 0;
    for (uint32_t e = 0; e < count; ++e) {
        const uint32_t at = std::min(events[e].frame, frames);
        if (pos < at) {
            render(left, right, pos, at);
            pos = at;
        }
        applyEvent(events[e]);
    }
    if (pos < frames) render(left, right, pos, frames);
}

void MorphEngine::applyEvent(const NoteEvent& event) {
    if (event.kind == NoteEvent::AllSoundOff) {
        manager_.allSoundOff(voices_);
        return;
    }
    if (!shared_->loaded) return;
    const bool mpe = controls_.mpe();
    const int32_t channel = std::clamp(event.channel, 0, 15);
    switch (event.kind) {
    case NoteEvent::NoteOn: {
        NoteStart start;
        start.key = std::clamp(event.note, 0, 127);
        start.channel = channel;
        start.transpose = shared_->settings.params[ParamKeysTranspose] >= 0.5 ? start.key - ROOT_KEY : 0;
        start.velocityGain = 0.3 + 0.7 * event.velocity;
        manager_.noteOn(voices_, start, mpe, glideFrames(), *this, makeSpan());
        break;
    }
    case NoteEvent::NoteOff:
        manager_.noteOff(voices_, std::clamp(event.note, 0, 127), channel, mpe, controls_.sustainDown(), glideFrames());
        break;
    case NoteEvent::AllNotesOff:
        manager_.allNotesOff(voices_);
        break;
    case NoteEvent::Controller:
    case NoteEvent::PitchBend:
    case NoteEvent::ChannelPressure:
    case NoteEvent::PolyPressure:
        applyControl(event);
        break;
    default:
        break;
    }
}

void MorphEngine::applyControl(const NoteEvent& event) {
    const int32_t channel = std::clamp(event.channel, 0, 15);
    switch (controls_.apply(event)) {
    case PerformerControls::Change::Sustain:
        if (!controls_.sustainDown()) manager_.sustainLifted(voices_, glideFrames());
        break;
    case PerformerControls::Change::Wheel:
    case PerformerControls::Change::Slide:
        refreshMorphTargets();
        break;
    case PerformerControls::Change::Zone:
        refreshMorphTargets();
        [[fallthrough]];
    case PerformerControls::Change::Bend:
    case PerformerControls::Change::BendRange:
        for (auto& voice : voices_) voice->setBend(controls_.bendOf(voice->channel()));
        break;
    case PerformerControls::Change::Pressure: {
        const bool all = controls_.speaksForAll(channel);
        for (auto& voice : voices_) {
            if (voice->playing() && (all || voice->channel() == channel)) voice->setPressure(controls_.pressureOf(channel));
        }
        break;
    }
    case PerformerControls::Change::PolyPressure: {
        const bool mpe = controls_.mpe();
        for (auto& voice : voices_) {
            if (!voice->playing() || voice->key() != event.note) continue;
            if (mpe && voice->channel() != channel) continue;
            voice->setPressure(std::clamp(event.value, 0, 127) / 127.0);
        }
        break;
    }
    default:
        break;
    }
}

RenderSpan MorphEngine::makeSpan() const {
    const EngineShared& shared = *shared_;
    const auto& params = shared.settings.params;
    const double rate = shared.rate;
    RenderSpan span;
    span.attackStep = 1.0 / std::max(1.0, params[ParamAttack] / 1000.0 * rate);
    span.releaseFactor = std::exp(RELEASE_SHAPE / std::max(1.0, params[ParamRelease] / 1000.0 * rate));
    span.mix = params[ParamMix];
    span.grainStep = 1.0 / (rate * GRAIN_SECONDS);
    span.lookBackSpan = rate * GRAIN_LOOKBACK_SECONDS;
    span.sixteenth = 60.0 * rate / shared.tempo / 4.0;
    span.rhythmStep = 1.0 / (rate * RHYTHM_FADE_SECONDS);
    span.total = static_cast<double>(shared.timeline.total());
    const double mode = params[ParamPlayMode];
    const bool loop = !(mode >= 1.0 && mode < 3.0);
    if (!shared.freeTiming() && loop) {
        const int64_t wrap = static_cast<int64_t>(std::floor(WRAP_FADE_SECONDS * rate + 0.5));
        span.wrapFrames = std::clamp<int64_t>(std::min(wrap, shared.timeline.total() / 4), 0, FFT_SIZE - 64);
    }
    span.velocityStep = 1.0 / (VELOCITY_GLIDE_SECONDS * rate);
    span.pressureStep = smoothingStep(PRESSURE_SMOOTHING_SECONDS, rate);
    return span;
}

void MorphEngine::render(float* left, float* right, uint32_t from, uint32_t to) {
    if (!shared_->loaded || !playing()) {
        std::fill(left + from, left + to, 0.0f);
        std::fill(right + from, right + to, 0.0f);
        return;
    }
    const RenderSpan span = makeSpan();
    const auto& params = shared_->settings.params;
    const double width = params[ParamWidth];
    const double outputGain = std::pow(10.0, params[ParamOutputLevel] / 20.0);
    for (uint32_t frame = from; frame < to;) {
        const uint32_t n = std::min<uint32_t>(to - frame, Voice::RENDER_CHUNK);
        std::fill(sumLeft_.begin(), sumLeft_.begin() + n, 0.0);
        std::fill(sumRight_.begin(), sumRight_.begin() + n, 0.0);
        uint32_t sounded = 0;
        for (auto& voice : voices_) {
            if (voice->playing()) sounded = std::max(sounded, voice->render(sumLeft_.data(), sumRight_.data(), n, span));
        }
        output_.process(sumLeft_.data(), sumRight_.data(), left + frame, right + frame, sounded, width, outputGain);
        std::fill(left + frame + sounded, left + frame + n, 0.0f);
        std::fill(right + frame + sounded, right + frame + n, 0.0f);
        frame += n;
        if (!playing()) {
            // Every voice has ended: the rest of the span is silent.
            std::fill(left + frame, left + to, 0.0f);
            std::fill(right + frame, right + to, 0.0f);
            return;
        }
    }
}

void MorphEngine::takeReport(EngineReport& out) {
    std::array<const Voice*, MAX_VOICES> sounding{};
    int32_t count = 0;
    for (const auto& voice : voices_) {
        if (voice->playing()) sounding[static_cast<std::size_t>(count++)] = voice.get();
    }
    std::sort(sounding.begin(), sounding.begin() + count,
              [](const Voice* a, const Voice* b) { return a->order() < b->order(); });
    out.voiceCount = count;
    for (int32_t v = 0; v < count; ++v) out.voices[static_cast<std::size_t>(v)] = sounding[static_cast<std::size_t>(v)]->report();
    out.playing = count > 0;
    if (count > 0) lastReport_ = out.voices[static_cast<std::size_t>(count - 1)];
    out.position = count > 0 ? lastReport_.position : -1.0;
    out.amount = lastReport_.amount;
    out.segment = lastReport_.segment;
    out.meterLeft = static_cast<float>(output_.meterLeft());
    out.meterRight = static_cast<float>(output_.meterRight());
    output_.decayMeters(REPORT_DECAY);
}

bool MorphEngine::playing() const {
    for (const auto& voice : voices_) {
        if (voice->playing()) return true;
    }
    return false;
}

int32_t MorphEngine::soundingVoices() const {
    int32_t count = 0;
    for (const auto& voice : voices_) count += voice->playing() ? 1 : 0;
    return count;
}

const Voice& MorphEngine::newestOrFirst() const {
    const Voice* newest = manager_.newest(voices_);
    return newest != nullptr ? *newest : *voices_[0];
}

double MorphEngine::freeMorph() const {
    const Voice* newest = manager_.newest(voices_);
    if (newest != nullptr) return newest->morph();
    const double target = morphTargetOf(0);
    return std::isfinite(target) ? target : 0.0;
}

double MorphEngine::positionAt(int64_t frame) const {
    const EngineShared& shared = *shared_;
    if (shared.timeline.total() <= 0) return 0.0;
    if (shared.freeTiming()) return shared.timeline.freePlace(freeMorph());
    return shared.timeline.syncedPlace(shared.settings, frame);
}

MorphPoint MorphEngine::morphAt(double position) const { return shared_->timeline.morphAt(shared_->settings, position); }

SegmentRun MorphEngine::segmentRunAt(int64_t frame, int64_t limit) const {
    const EngineShared& shared = *shared_;
    if (shared.timeline.total() > 0 && !shared.freeTiming()) return shared.timeline.syncedRunAt(shared.settings, frame, limit);
    // Free timing: the place rests at the smoothed Morph's.
    SegmentRun run;
    run.frames = std::max<int64_t>(limit, 1);
    run.position = positionAt(frame);
    run.segment = shared.timeline.segmentOf(run.position);
    return run;
}

int64_t MorphEngine::retriggerFadeFrames() const {
    const double frames = std::floor(RETRIGGER_FADE_SECONDS * shared_->rate + 0.5);
    return std::clamp<int64_t>(static_cast<int64_t>(frames), 1, 2048);
}

}  // namespace tolvane
