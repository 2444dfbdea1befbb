/*
 * Keeps shared references in one map ordered by id; emptying it releases only those references, so
 * a sound still held elsewhere lives on.
 */
#include "sounds/preset_sound_cache.hpp"

#include <utility>

namespace tolvane {

void PresetSoundCache::store(SoundRef sound) {
    if (!sound) return;
    if (sounds_.size() >= CAPACITY) sounds_.clear();
    std::string id = sound->id;
    sounds_[std::move(id)] = std::move(sound);
}

SoundRef PresetSoundCache::find(const std::string& id) const {
    const auto found = sounds_.find(id);
    return found == sounds_.end() ? SoundRef() : found->second;
}

}  // namespace tolvane
