// Note allocation: the one voice's held keys, or a voice for each note.
#include "engine/voice_manager.hpp"

#include <algorithm>

namespace tolvane {

void VoiceManager::setVoiceCount(Voices& voices, int32_t count) {
    count = std::clamp(count, 1, static_cast<int32_t>(voices.size()));
    if (count == count_) return;
    if ((count == 1) != (count_ == 1)) heldCount_ = 0;  // the held keys belong to the one voice
    count_ = count;
    for (std::size_t v = static_cast<std::size_t>(count); v < voices.size(); ++v) {
        if (voices[v]->playing()) voices[v]->release();
    }
}

void VoiceManager::removeHeldKey(int32_t note) {
    int32_t kept = 0;
    for (int32_t k = 0; k < heldCount_; ++k) {
        const HeldKey key = held_[static_cast<std::size_t>(k)];
        if (key.note != note) held_[static_cast<std::size_t>(kept++)] = key;
    }
    heldCount_ = kept;
}

Voice* VoiceManager::voiceFor(Voices& voices, const NoteStart& note, bool matchChannel) const {
    const std::size_t count = static_cast<std::size_t>(count_);
    // The same key again: its own voice.
    for (std::size_t v = 0; v < count; ++v) {
        Voice& voice = *voices[v];
        if (voice.playing() && voice.key() == note.key && (!matchChannel || voice.channel() == note.channel))
            return &voice;
    }
    Voice* quietest = nullptr;
    Voice* oldest = nullptr;
    for (std::size_t v = 0; v < count; ++v) {
        Voice& voice = *voices[v];
        if (!voice.playing()) return &voice;
        if (voice.releasing() && (quietest == nullptr || voice.level() < quietest->level())) quietest = &voice;
        if (oldest == nullptr || voice.order() < oldest->order()) oldest = &voice;
    }
    return quietest != nullptr ? quietest : oldest;
}

void VoiceManager::noteOn(Voices& voices, const NoteStart& note, bool matchChannel, int64_t glideFrames,
                          VoicePreparer& preparer, const RenderSpan& span) {
    if (count_ > 1) {
        Voice* voice = voiceFor(voices, note, matchChannel);
        preparer.prepare(*voice, note.channel);
        voice->startNote(note.key, note.channel, note.transpose, note.velocityGain, ++order_, span);
        return;
    }
    // One voice: the timeline restarts unless another key is held (legato).
    Voice& voice = *voices[0];
    removeHeldKey(note.key);
    const bool restart = !voice.playing() || heldCount_ == 0;
    if (heldCount_ < HELD_KEY_CAPACITY) held_[static_cast<std::size_t>(heldCount_++)] = HeldKey{note.key, note.transpose, false};
    if (restart) {
        preparer.prepare(voice, note.channel);
        voice.startNote(note.key, note.channel, note.transpose, note.velocityGain, ++order_, span);
    } else {
        voice.legato(note.key, note.transpose, note.velocityGain, glideFrames);
    }
}

void VoiceManager::noteOff(Voices& voices, int32_t key, int32_t channel, bool matchChannel, bool sustain,
                           int64_t glideFrames) {
    if (count_ > 1) {
        for (std::size_t v = 0; v < static_cast<std::size_t>(count_); ++v) {
            Voice& voice = *voices[v];
            if (!voice.playing() || voice.releasing() || voice.key() != key) continue;
            if (matchChannel && voice.channel() != channel) continue;
            if (sustain) voice.setSustained(true);
            else voice.release();
        }
        return;
    }
    Voice& voice = *voices[0];
    if (heldCount_ == 0) {
        voice.release();
        return;
    }
    if (sustain) {
        // The pedal holds the key: it counts as held until the pedal lifts.
        for (int32_t k = 0; k < heldCount_; ++k) {
            if (held_[static_cast<std::size_t>(k)].note == key) held_[static_cast<std::size_t>(k)].sustained = true;
        }
        return;
    }
    removeHeldKey(key);
    if (heldCount_ > 0) {
        const HeldKey& last = held_[static_cast<std::size_t>(heldCount_ - 1)];
        voice.legato(last.note, last.transpose, voice.velocityGain(), glideFrames);
    } else {
        voice.release();
    }
}

void VoiceManager::sustainLifted(Voices& voices, int64_t glideFrames) {
    if (count_ > 1) {
        for (std::size_t v = 0; v < static_cast<std::size_t>(count_); ++v) {
            Voice& voice = *voices[v];
            if (voice.playing() && voice.sustained()) voice.release();
        }
        return;
    }
    int32_t kept = 0;
    bool any = false;
    for (int32_t k = 0; k < heldCount_; ++k) {
        const HeldKey key = held_[static_cast<std::size_t>(k)];
        any |= key.sustained;
        if (!key.sustained) held_[static_cast<std::size_t>(kept++)] = key;
    }
    heldCount_ = kept;
    if (!any) return;
    Voice& voice = *voices[0];
    if (heldCount_ > 0) {
        const HeldKey& last = held_[static_cast<std::size_t>(heldCount_ - 1)];
        voice.legato(last.note, last.transpose, voice.velocityGain(), glideFrames);
    } else if (voice.playing()) {
        voice.release();
    }
}

void VoiceManager::allNotesOff(Voices& voices) {
    heldCount_ = 0;
    for (auto& voice : voices) {
        if (voice->playing()) voice->release();
    }
}

void VoiceManager::allSoundOff(Voices& voices) {
    heldCount_ = 0;
    for (auto& voice : voices) voice->silence();
}

const Voice* VoiceManager::newest(const Voices& voices) const {
    const Voice* found = nullptr;
    for (const auto& voice : voices) {
        if (voice->playing() && (found == nullptr || voice->order() > found->order())) found = voice.get();
    }
    return found;
}

}  // namespace tolvane
