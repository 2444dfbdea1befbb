#pragma once
// Sounds of presets that are not loaded, kept by the editor so that the preset render can find
// them: at most eight, emptied whole when a ninth is about to be stored.
#include <cstddef>
#include <map>
#include <string>

#include "sounds/sound_data.hpp"

namespace tolvane {

class PresetSoundCache {
public:
    static constexpr std::size_t CAPACITY = 8;

    // Stores the sound under its id, replacing an entry with that id; when the cache holds
    // eight or more entries it is emptied first, even if the id is among them. A null sound
    // is ignored. Editor thread.
    void store(SoundRef sound);

    // The sound stored under the id, or null. Editor thread.
    SoundRef find(const std::string& id) const;

    // Drops every entry (the editor closes). Editor thread.
    void clear() { sounds_.clear(); }

    // The number of entries. Editor thread.
    std::size_t size() const { return sounds_.size(); }

private:
    std::map<std::string, SoundRef> sounds_;
};

}  // namespace tolvane
