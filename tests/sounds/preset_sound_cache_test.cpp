/*
 * Checks the cache through store, find, size and clear: a sound is found by its id, a second one
 * with the same id takes its place, and a null sound is ignored. Eight sounds fit, and a store
 * into a full cache empties it before adding the new sound.
 */
#include "sounds/preset_sound_cache.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tolvane {
namespace {

SoundRef soundWithId(const std::string& id) {
    auto sound = std::make_shared<SoundData>();
    sound->id = id;
    sound->left = {1.0f};
    return sound;
}

TEST(PresetSoundCache, FindsStoredSoundsById) {
    PresetSoundCache cache;
    const SoundRef a = soundWithId("a");
    cache.store(a);
    EXPECT_EQ(cache.find("a"), a);
    EXPECT_EQ(cache.find("b"), nullptr);
    const SoundRef replacement = soundWithId("a");
    cache.store(replacement);
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(cache.find("a"), replacement);
    cache.store(nullptr);
    EXPECT_EQ(cache.size(), 1u);
}

TEST(PresetSoundCache, NinthSoundEmptiesTheCacheFirst) {
    PresetSoundCache cache;
    for (int i = 0; i < 8; ++i) cache.store(soundWithId("s" + std::to_string(i)));
    EXPECT_EQ(cache.size(), 8u);
    cache.store(soundWithId("s8"));
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_NE(cache.find("s8"), nullptr);
    EXPECT_EQ(cache.find("s0"), nullptr);
}

TEST(PresetSoundCache, FullCacheEmptiesEvenForAKnownId) {
    PresetSoundCache cache;
    for (int i = 0; i < 8; ++i) cache.store(soundWithId("s" + std::to_string(i)));
    // s3 is already among the eight, yet this is no in-place replacement: fullness counts first,
    // so the size drops from 8 to 1.
    cache.store(soundWithId("s3"));
    EXPECT_EQ(cache.size(), 1u);
    cache.clear();
    EXPECT_EQ(cache.size(), 0u);
}

}  // namespace
}  // namespace tolvane
