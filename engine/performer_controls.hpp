#pragma once
// What the performer's controllers say, channel by channel: sustain pedal, mod wheel, pitch
// bend with its range, pressure and MPE slide, the RPN messages that set bend ranges and the
// MPE zone. Voices read from it what applies to their channel.
#include <array>
#include <cstdint>

#include "engine/engine_settings.hpp"
#include "engine/note_event.hpp"

namespace tolvane {

class PerformerControls {
public:
    // What an event changed, for the engine to pass on to the voices.
    enum class Change { None, Sustain, Wheel, Bend, BendRange, Slide, Pressure, PolyPressure, Zone };

    // Takes a Controller, PitchBend, ChannelPressure or PolyPressure event. Audio thread.
    Change apply(const NoteEvent& event);
    // New settings: a changed MPE switch or bend range takes over from what the messages set. Audio thread.
    void settingsChanged(const EngineSettings& settings);
    // Everything back to rest (no pedal, wheel, bend or pressure). Audio thread.
    void reset();

    // ---- what applies (the thread that owns the engine) ----
    bool mpe() const { return mpe_; }
    // True for a channel that carries one note's own expression (an MPE member channel).
    bool isMember(int32_t channel) const { return mpe_ && channel >= 1 && channel <= memberCount_; }
    // True when the event's channel speaks for every voice (any channel without MPE, the master with it).
    bool speaksForAll(int32_t channel) const { return !mpe_ || !isMember(channel); }
    bool sustainDown() const { return sustain_; }
    double wheel() const { return wheel_; }
    // The bend in semitones of a voice playing on `channel`: the shared bend plus, on an MPE
    // member channel, that channel's own.
    double bendOf(int32_t channel) const;
    // The MPE slide (CC74) of a voice on `channel`, 0..1; 0 without MPE.
    double slideOf(int32_t channel) const;
    // The pressure last received on `channel` for all its notes, 0..1, or -1 when none was.
    double pressureOf(int32_t channel) const;

private:
    static constexpr int CHANNELS = 16;
    static constexpr int32_t MEMBER_BEND_RANGE = 48;
    // A bend range set by RPN 0 (semitones -1: not set).
    struct BendRange {
        int32_t semitones = -1;
        int32_t cents = 0;
        double value() const { return semitones + cents / 100.0; }
    };
    struct Channel {
        double bend = 0.0;  // -1..1
        BendRange bendRange{};
        double slide = 0.0;
        double pressure = -1.0;
        int32_t rpnMsb = 127, rpnLsb = 127;  // the RPN selected (127/127: none)
    };
    Change dataEntry(int32_t channel, int32_t msb, int32_t lsb, bool coarse);

    std::array<Channel, CHANNELS> channels_{};
    bool sustain_ = false;
    double wheel_ = 0.0;
    double sharedBend_ = 0.0;   // -1..1, the last bend for every voice
    int32_t sharedBendChannel_ = 0;
    // The MPE zone: from the settings, or the zone a configuration message set since.
    bool settingsMpe_ = false;
    double settingsBendRange_ = 2.0;
    bool mpe_ = false;
    int32_t memberCount_ = 15;
    BendRange memberRange_{MEMBER_BEND_RANGE, 0};
};

}  // namespace tolvane
