// The eight source slots and how their sounds reach the audio thread without it ever
// allocating, freeing or waiting: pending slots carry changes to it, retired slots carry the
// sounds it let go back to a thread that may free them.
#include <utility>

#include "plugin/plugin_core.hpp"
#include "sounds/preset_sample_file.hpp"

namespace tolvane {

namespace {

// The view only borrows the sample memory, so the SoundRef must be held for as long as the engine
// uses it; audioSlots_ does that. A mono sound plays its left channel on both sides, and fewer
// than two frames give the default view.
SourceView viewOf(const SoundRef& sound) {
    SourceView view;
    if (sound && sound->left.size() >= 2) {
        view.left = sound->left.data();
        view.right = sound->right.empty() ? sound->left.data() : sound->right.data();
        view.frames = static_cast<int64_t>(sound->left.size());
        view.rate = sound->sampleRate;
    }
    return view;
}

}  // namespace

// Lookups see the new sound at once through stateSlots_, the audio thread when it next takes the
// slot. The locks nest, stateMutex_ first, so two writers cannot leave different sounds in the two
// arrays; keep that order elsewhere.
void PluginCore::setSourceSound(uint32_t slot, SoundRef sound) {
    if (slot >= static_cast<uint32_t>(SLOT_COUNT)) return;
    SoundRef overwritten;
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        stateSlots_[slot] = sound;
        std::lock_guard<std::mutex> handoff(handoffMutex_);
        overwritten = std::move(pendingSlots_[slot]);
        pendingSlots_[slot] = std::move(sound);
        // The flag is needed because a null pending sound is a real change: it empties the slot.
        slotPending_[slot] = true;
    }
    // a pending sound the audio thread never took is released here, on the writer's thread
    overwritten.reset();
}

void PluginCore::clearSourceSound(uint32_t slot) { setSourceSound(slot, nullptr); }

void PluginCore::putTransferredSound(uint32_t slot, SoundData&& sound) {
    if (slot >= static_cast<uint32_t>(SLOT_COUNT)) return;
    const double limitFrames = sound.sampleRate * 60.0;
    // The first test also fails for a rate that is negative or not a number, which could not be
    // converted to a frame count.
    if (limitFrames >= 0.0 && limitFrames < static_cast<double>(sound.left.size())) {
        const auto limit = static_cast<std::size_t>(limitFrames);
        sound.left.resize(limit);
        if (!sound.right.empty()) sound.right.resize(limit);
    }
    // Frees what the audio thread has let go, here on the caller's thread, and so makes room for
    // the change that follows.
    releaseRetiredSounds();
    setSourceSound(slot, std::make_shared<const SoundData>(std::move(sound)));
}

// A sound already in a slot is shared, not loaded again; only otherwise is the preset sample file
// read. When that fails the slot keeps its sound.
bool PluginCore::useSourceSound(uint32_t slot, const std::string& id) {
    if (slot >= static_cast<uint32_t>(SLOT_COUNT)) return false;
    if (SoundRef held = findSourceSound(id)) {
        setSourceSound(slot, std::move(held));
        return true;
    }
    SoundData sound;
    if (!readPresetSampleFile(id, sound)) return false;
    setSourceSound(slot, std::make_shared<const SoundData>(std::move(sound)));
    return true;
}

// The lowest slot wins when several hold the id. The returned reference keeps the sound alive even
// if the slot changes after the lock is gone.
SoundRef PluginCore::findSourceSound(const std::string& id) const {
    std::lock_guard<std::mutex> lock(stateMutex_);
    for (const SoundRef& sound : stateSlots_)
        if (sound && sound->id == id) return sound;
    return nullptr;
}

// Empty slots keep their place: "a" in slot 0 and "b" in slot 2 of eight give "a||b|||||".
std::string PluginCore::sourceSoundIds() const {
    std::lock_guard<std::mutex> lock(stateMutex_);
    std::string ids;
    for (std::size_t i = 0; i < stateSlots_.size(); ++i) {
        if (i > 0) ids += '|';
        if (stateSlots_[i]) ids += stateSlots_[i]->id;
    }
    return ids;
}

SoundRef PluginCore::sourceSound(uint32_t slot) const {
    if (slot >= static_cast<uint32_t>(SLOT_COUNT)) return nullptr;
    std::lock_guard<std::mutex> lock(stateMutex_);
    return stateSlots_[slot];
}

void PluginCore::releaseRetiredSounds() {
    std::array<SoundRef, SLOT_COUNT> released;
    {
        std::lock_guard<std::mutex> handoff(handoffMutex_);
        for (std::size_t i = 0; i < released.size(); ++i) released[i] = std::move(retiredSlots_[i]);
    }
    // the last references, if any, drop here, outside the lock
}

// False means the lock was busy and nothing was taken, so the changes wait for a later call. True
// does not mean that every slot was taken.
bool PluginCore::takePendingSounds(MorphEngine& engine) {
    std::unique_lock<std::mutex> handoff(handoffMutex_, std::try_to_lock);
    if (!handoff.owns_lock()) return false;
    if (settingsPending_) {
        engine.setSettings(pendingSettings_);
        settingsPending_ = false;
    }
    for (std::size_t i = 0; i < static_cast<std::size_t>(SLOT_COUNT); ++i) {
        // A slot whose retired sound has not been collected must wait: overwriting that reference
        // could free the sound on the audio thread.
        if (!slotPending_[i] || retiredSlots_[i]) continue;
        retiredSlots_[i] = std::move(audioSlots_[i]);
        audioSlots_[i] = std::move(pendingSlots_[i]);
        // Still under the lock, so releaseRetiredSounds cannot free the old sound before the
        // engine has been given the new view.
        engine.setSource(static_cast<int>(i), viewOf(audioSlots_[i]));
        slotPending_[i] = false;
    }
    return true;
}

}  // namespace tolvane
