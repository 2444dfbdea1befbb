#include "played_patch.hpp"

#include <algorithm>
#include <cmath>
#include <random>

#include "sounds/base64.hpp"

namespace tolvane::bench {
namespace {

constexpr uint32_t MAX_BLOCK = 4096;

SoundRef makeSound(double hz, unsigned seed) {
    auto sound = std::make_shared<SoundData>();
    const int frames = static_cast<int>(3 * RATE);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> noise(-0.1f, 0.1f);
    sound->id = "bench" + std::to_string(seed);
    sound->name = sound->id;
    sound->sampleRate = RATE;
    sound->left.resize(static_cast<std::size_t>(frames));
    sound->right.resize(static_cast<std::size_t>(frames));
    for (int n = 0; n < frames; ++n) {
        sound->left[static_cast<std::size_t>(n)] =
            static_cast<float>(0.4 * std::sin(2.0 * M_PI * hz * n / RATE)) + noise(rng);
        sound->right[static_cast<std::size_t>(n)] =
            static_cast<float>(0.4 * std::sin(2.0 * M_PI * 1.5 * hz * n / RATE)) + noise(rng);
    }
    return sound;
}

}  // namespace

std::string patchSettingsText(int32_t type, int32_t voices) {
    std::string text = voices > 1 ? "voices " + std::to_string(voices) + "\n" : std::string();
    for (int s = 0; s <= PATCH_TRANSITIONS; ++s) text += "source 0 1 1 1 0\n";
    for (int t = 0; t < PATCH_TRANSITIONS; ++t) text += "transition 1 " + std::to_string(type) + " 0 1\n";
    return text;
}

const RenderSounds& patchSounds() {
    static const RenderSounds sounds = [] {
        RenderSounds made{};
        const double hz[] = {220.0, 330.0, 275.0, 410.0};
        for (int s = 0; s <= PATCH_TRANSITIONS; ++s)
            made[static_cast<std::size_t>(s)] = makeSound(hz[s], static_cast<unsigned>(s + 1));
        return made;
    }();
    return sounds;
}

PlayedPatch::PlayedPatch(int32_t type, int32_t voices, bool freeTiming)
    : core_(std::make_unique<PluginCore>(RATE)),
      inLeft_(MAX_BLOCK), inRight_(MAX_BLOCK), left_(MAX_BLOCK), right_(MAX_BLOCK) {
    const RenderSounds& sounds = patchSounds();
    for (int s = 0; s <= PATCH_TRANSITIONS; ++s)
        core_->setSourceSound(static_cast<uint32_t>(s), sounds[static_cast<std::size_t>(s)]);
    const std::string state = base64Encode(patchSettingsText(type, voices));
    core_->setStateValue("settings", state.c_str());
    core_->setParameterValue(ParamSync, freeTiming ? 1.0f : 0.0f);  // 1 is "Free"
    core_->setParameterValue(ParamMorph, 0.5f);
    block(32, 120.0);  // takes the settings and sounds in
}

void PlayedPatch::block(uint32_t frames, double tempo, const MidiMessage* messages, uint32_t count) {
    core_->beginBlock(tempo, true, true, frames);
    for (uint32_t m = 0; m < count; ++m)
        core_->addMidiMessage(messages[m].frame, messages[m].size, messages[m].bytes.data(), frames);
    core_->finishBlock(inLeft_.data(), inRight_.data(), left_.data(), right_.data(), frames);
}

float PlayedPatch::play(int64_t frames, uint32_t blockFrames, double tempo) {
    float most = 0.0f;
    for (int64_t done = 0; done < frames; done += blockFrames) {
        const auto count = static_cast<uint32_t>(std::min<int64_t>(blockFrames, frames - done));
        block(count, tempo);
        most = std::max(most, peak(count));
    }
    return most;
}

float PlayedPatch::peak(uint32_t frames) const {
    float most = 0.0f;
    for (uint32_t i = 0; i < frames; ++i) most = std::max({most, std::fabs(left_[i]), std::fabs(right_[i])});
    return most;
}

MidiMessage noteOn(uint8_t key, uint8_t velocity) {
    MidiMessage m;
    m.bytes = {0x90, key, velocity};
    return m;
}

MidiMessage noteOff(uint8_t key) {
    MidiMessage m;
    m.bytes = {0x80, key, 0};
    return m;
}

}  // namespace tolvane::bench
