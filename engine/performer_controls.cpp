// The performer's controllers as the MIDI messages carry them.
#include "engine/performer_controls.hpp"

#include <algorithm>

namespace tolvane {

namespace {

constexpr int32_t CC_WHEEL = 1;
constexpr int32_t CC_DATA = 6;
constexpr int32_t CC_DATA_FINE = 38;
constexpr int32_t CC_SUSTAIN = 64;
constexpr int32_t CC_SLIDE = 74;
constexpr int32_t CC_RPN_LSB = 100;
constexpr int32_t CC_RPN_MSB = 101;
constexpr int32_t RPN_BEND_RANGE = 0;
constexpr int32_t RPN_MPE_ZONE = 6;

double unit7(int32_t value) { return std::clamp(value, 0, 127) / 127.0; }

// 0..16383 to -1..1 with 8192 the centre: both ends reach the full range.
double bendOfValue(int32_t value) {
    const int32_t v = std::clamp(value, 0, 16383) - 8192;
    return v < 0 ? v / 8192.0 : v / 8191.0;
}

}  // namespace

void PerformerControls::reset() {
    for (Channel& c : channels_) {
        c.bend = 0.0;
        c.slide = 0.0;
        c.pressure = -1.0;
    }
    sustain_ = false;
    wheel_ = 0.0;
    sharedBend_ = 0.0;
}

void PerformerControls::settingsChanged(const EngineSettings& settings) {
    if (settings.mpe != settingsMpe_) {
        settingsMpe_ = settings.mpe;
        mpe_ = settings.mpe;
        memberCount_ = 15;
        memberRange_ = BendRange{MEMBER_BEND_RANGE, 0};
    }
    settingsBendRange_ = settings.bendRange;
}

PerformerControls::Change PerformerControls::apply(const NoteEvent& event) {
    const int32_t channel = std::clamp(event.channel, 0, CHANNELS - 1);
    Channel& c = channels_[static_cast<std::size_t>(channel)];
    switch (event.kind) {
    case NoteEvent::PitchBend:
        if (isMember(channel)) {
            c.bend = bendOfValue(event.value);
        } else {
            sharedBend_ = bendOfValue(event.value);
            sharedBendChannel_ = channel;
        }
        return Change::Bend;
    case NoteEvent::ChannelPressure:
        c.pressure = unit7(event.value);
        return Change::Pressure;
    case NoteEvent::PolyPressure:
        return Change::PolyPressure;
    case NoteEvent::Controller:
        break;
    default:
        return Change::None;
    }
    const int32_t value = std::clamp(event.value, 0, 127);
    switch (event.note) {
    case CC_SUSTAIN:
        if (!speaksForAll(channel)) return Change::None;
        sustain_ = value >= 64;
        return Change::Sustain;
    case CC_WHEEL:
        if (!speaksForAll(channel)) return Change::None;
        wheel_ = unit7(value);
        return Change::Wheel;
    case CC_SLIDE:
        if (!isMember(channel)) return Change::None;
        c.slide = unit7(value);
        return Change::Slide;
    case CC_RPN_MSB:
        c.rpnMsb = value;
        return Change::None;
    case CC_RPN_LSB:
        c.rpnLsb = value;
        return Change::None;
    case CC_DATA:
        return dataEntry(channel, value, 0, true);
    case CC_DATA_FINE:
        return dataEntry(channel, 0, value, false);
    default:
        return Change::None;
    }
}

PerformerControls::Change PerformerControls::dataEntry(int32_t channel, int32_t msb, int32_t lsb, bool coarse) {
    Channel& c = channels_[static_cast<std::size_t>(channel)];
    if (c.rpnMsb != 0) return Change::None;
    if (c.rpnLsb == RPN_BEND_RANGE) {
        // Semitones from the coarse value, cents from the fine one; a member channel's range is
        // every member's.
        BendRange& range = isMember(channel) ? memberRange_ : c.bendRange;
        if (coarse) range.semitones = msb;
        else range.cents = lsb;
        if (range.semitones < 0) range.semitones = 0;
        return Change::BendRange;
    }
    if (c.rpnLsb == RPN_MPE_ZONE && coarse && channel == 0) {
        mpe_ = msb > 0;
        memberCount_ = std::clamp(msb, 1, 15);
        memberRange_ = BendRange{MEMBER_BEND_RANGE, 0};
        return Change::Zone;
    }
    return Change::None;
}

double PerformerControls::bendOf(int32_t channel) const {
    const Channel& source = channels_[static_cast<std::size_t>(std::clamp(sharedBendChannel_, 0, CHANNELS - 1))];
    const double sharedRange = source.bendRange.semitones >= 0 ? source.bendRange.value() : settingsBendRange_;
    double semitones = sharedBend_ * sharedRange;
    if (isMember(channel)) semitones += channels_[static_cast<std::size_t>(channel)].bend * memberRange_.value();
    return semitones;
}

double PerformerControls::slideOf(int32_t channel) const {
    return isMember(channel) ? channels_[static_cast<std::size_t>(channel)].slide : 0.0;
}

double PerformerControls::pressureOf(int32_t channel) const {
    return channels_[static_cast<std::size_t>(std::clamp(channel, 0, CHANNELS - 1))].pressure;
}

}  // namespace tolvane
