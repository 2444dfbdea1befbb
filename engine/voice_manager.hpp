#pragma once
// Which voice plays which note. With one voice: the held keys decide, a key pressed while
// another is held is legato (the timeline runs on, the pitch follows, gliding if asked). With
// more: every note takes a voice of its own, a free one, else the released one that is
// quietest, else the oldest; a taken voice fades out under the new note.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/engine_constants.hpp"
#include "engine/voice.hpp"

namespace tolvane {

// A note on as the manager needs it.
struct NoteStart {
    int32_t key = 0;
    int32_t channel = 0;
    int32_t transpose = 0;
    double velocityGain = 1.0;
};

// Sets up a voice for the channel it is about to play on (its bend, slide and Morph target).
class VoicePreparer {
public:
    virtual void prepare(Voice& voice, int32_t channel) = 0;

protected:
    ~VoicePreparer() = default;
};

class VoiceManager {
public:
    using Voices = std::vector<std::unique_ptr<Voice>>;

    // ---- audio thread ----
    // `count` voices may play (1: one voice with legato); voices above it are released.
    void setVoiceCount(Voices& voices, int32_t count);
    void noteOn(Voices& voices, const NoteStart& note, bool matchChannel, int64_t glideFrames,
                VoicePreparer& preparer, const RenderSpan& span);
    void noteOff(Voices& voices, int32_t key, int32_t channel, bool matchChannel, bool sustain,
                 int64_t glideFrames);
    // The pedal lifted: releases held back by it go now.
    void sustainLifted(Voices& voices, int64_t glideFrames);
    void allNotesOff(Voices& voices);
    void allSoundOff(Voices& voices);

    // ---- inspection ----
    int32_t voiceCount() const { return count_; }
    int32_t heldKeyCount() const { return heldCount_; }
    // The voice that started last among those sounding, or null. Any thread that owns the engine.
    const Voice* newest(const Voices& voices) const;

private:
    struct HeldKey {
        int32_t note = 0;
        int32_t transpose = 0;
        bool sustained = false;  // let go while the pedal was down
    };
    void removeHeldKey(int32_t note);
    Voice* voiceFor(Voices& voices, const NoteStart& note, bool matchChannel) const;

    int32_t count_ = 1;
    std::array<HeldKey, HELD_KEY_CAPACITY> held_{};
    int32_t heldCount_ = 0;
    uint64_t order_ = 0;
};

}  // namespace tolvane
