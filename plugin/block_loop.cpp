// The audio thread's block: tempo, hand-off, parameters, notes, recorder, monitor, render.
// Nothing here allocates, frees or waits: every lock is only tried.
#include <algorithm>
#include <cmath>

#include "plugin/plugin_core.hpp"

namespace tolvane {

void PluginCore::beginBlock(double hostTempo, bool tempoValid, bool hostPlaying, uint32_t /*frames*/) {
    double tempo = tempoValid ? hostTempo : 120.0;
    if (!(tempo > 0.0)) tempo = 120.0;
    blockTempo_ = tempo;
    blockHostPlaying_ = hostPlaying;
    lastTempo_.store(tempo, std::memory_order_relaxed);

    takePendingSounds(engine_);

    // live parameters overrule the settings text's values
    const EngineSettings& current = engine_.settings();
    for (int i = 0; i < PARAM_COUNT; ++i) {
        const double value = engineValueOf(i, parameterValue(static_cast<uint32_t>(i)));
        const double held = current.params[static_cast<std::size_t>(i)];
        if (value != held || std::isnan(value) || std::isnan(held)) engine_.setParameter(i, value);
    }
    engine_.setTempo(tempo);

    eventCount_ = 0;
    EditorNoteQueue::Entry entry;
    while (editorNotes_.pop(entry)) {
        addEvent(entry.velocity > 0.0f ? NoteEvent::NoteOn : NoteEvent::NoteOff, 0, entry.note,
                 entry.velocity);
    }
}

void PluginCore::addEvent(int32_t kind, uint32_t frame, int32_t note, double velocity, int32_t channel,
                          int32_t value) {
    if (eventCount_ >= MAX_BLOCK_EVENTS) return;
    NoteEvent& event = events_[eventCount_++];
    event.kind = kind;
    event.frame = frame;
    event.note = note;
    event.velocity = velocity;
    event.channel = channel;
    event.value = value;
}

void PluginCore::addMidiMessage(uint32_t frame, uint32_t size, const uint8_t* data, uint32_t frames) {
    if (midiProbe_ != nullptr) midiProbe_(frame, size, data);
    if (size < 2 || size > 4 || data == nullptr) return;
    const uint8_t status = data[0];
    const uint8_t d1 = data[1] & 0x7F;
    const uint8_t d2 = size >= 3 ? data[2] & 0x7F : 0;
    const int32_t channel = status & 0x0F;
    const uint32_t at = frames == 0 ? 0 : std::min(frame, frames - 1);
    switch (status & 0xF0) {
    case 0x90:
        if (size >= 3 && d2 > 0) addEvent(NoteEvent::NoteOn, at, d1, d2 / 127.0, channel);
        else addEvent(NoteEvent::NoteOff, at, d1, 0.0, channel);
        break;
    case 0x80:
        addEvent(NoteEvent::NoteOff, at, d1, 0.0, channel);
        break;
    case 0xB0:
        if (size < 3) break;
        if (d1 == 123) addEvent(NoteEvent::AllNotesOff, at, 0, 0.0, channel);
        else if (d1 == 120) addEvent(NoteEvent::AllSoundOff, at, 0, 0.0, channel);
        else addEvent(NoteEvent::Controller, at, d1, 0.0, channel, d2);
        break;
    case 0xE0:
        if (size >= 3) addEvent(NoteEvent::PitchBend, at, 0, 0.0, channel, d2 << 7 | d1);
        break;
    case 0xD0:
        addEvent(NoteEvent::ChannelPressure, at, 0, 0.0, channel, d1);
        break;
    case 0xA0:
        if (size >= 3) addEvent(NoteEvent::PolyPressure, at, d1, 0.0, channel, d2);
        break;
    default:
        break;
    }
}

void PluginCore::finishBlock(const float* inputLeft, const float* inputRight, float* outLeft,
                             float* outRight, uint32_t frames) {
    appendSidechainBlock(inputLeft, inputRight, frames);
    updateMonitor(inputLeft, inputRight, frames);
    engine_.process(outLeft, outRight, frames, events_.data(), eventCount_);
}

void PluginCore::updateMonitor(const float* left, const float* right, uint32_t frames) {
    for (uint32_t i = 0; i < frames; ++i) {
        inputPeakLeft_ = std::max(inputPeakLeft_, std::fabs(left[i]));
        inputPeakRight_ = std::max(inputPeakRight_, std::fabs(right[i]));
    }
    const double rate = sampleRate_.load(std::memory_order_relaxed);
    monitorFrames_ += frames;
    if (static_cast<double>(monitorFrames_) < rate / 45.0) return;

    EngineReport report;
    engine_.takeReport(report);
    working_.playing = report.playing;
    working_.position = report.position;
    working_.amount = report.amount;
    working_.segment = report.segment;
    working_.meterLeft = report.meterLeft;
    working_.meterRight = report.meterRight;
    working_.voiceCount = report.voiceCount;
    for (int32_t v = 0; v < report.voiceCount; ++v) {
        const VoiceReport& voice = report.voices[static_cast<std::size_t>(v)];
        working_.voices[static_cast<std::size_t>(v)] = VoiceMark{voice.position, voice.amount, voice.segment};
    }
    working_.inputLeft = inputPeakLeft_;
    working_.inputRight = inputPeakRight_;
    working_.tempo = blockTempo_;
    working_.sampleRate = rate;
    working_.hostPlaying = blockHostPlaying_;

    std::unique_lock<std::mutex> lock(monitorMutex_, std::try_to_lock);
    if (!lock.owns_lock()) return;  // counter and peaks run on; the next block tries again
    ++sequence_;
    published_ = working_;
    lock.unlock();
    monitorFrames_ = 0;
    inputPeakLeft_ = 0.0f;
    inputPeakRight_ = 0.0f;
}

bool PluginCore::readMonitor(uint32_t lastSeen, MonitorSnapshot& out, uint32_t& sequence) const {
    std::lock_guard<std::mutex> lock(monitorMutex_);
    if (sequence_ == lastSeen) return false;
    out = published_;
    sequence = sequence_;
    return true;
}

}  // namespace tolvane
