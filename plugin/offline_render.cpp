// The offline render: a private engine plays the patch once with one held note, faster than
// real time, into two arrays. The live engine and the audio thread are never touched.
#include "plugin/offline_render.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/morph_engine.hpp"
#include "plugin/plugin_core.hpp"

namespace tolvane {
namespace {

constexpr uint32_t RENDER_BLOCK = 512;
constexpr double MAX_RENDER_SECONDS = 600.0;
constexpr int64_t PROGRESS_EVERY = 64 * RENDER_BLOCK;

// As the audio thread sees a slot: at least two frames, else silent.
SourceView renderViewOf(const SoundRef& sound) {
    SourceView view;
    if (sound && sound->left.size() >= 2) {
        view.left = sound->left.data();
        view.right = sound->right.size() >= sound->left.size() ? sound->right.data() : sound->left.data();
        view.frames = static_cast<int64_t>(sound->left.size());
        view.rate = sound->sampleRate;
    }
    return view;
}

// Frames for the beats, or 0 when the length is not renderable (0 frames, over 600 seconds).
int64_t renderFrames(double beats, double rate, double bpm) {
    if (!(rate > 0.0) || !std::isfinite(rate)) return 0;
    const double frames = std::round(beats * 60.0 / bpm * rate);
    const double limit = std::floor(MAX_RENDER_SECONDS * rate);
    if (!(frames >= 1.0) || frames > limit) return 0;
    return static_cast<int64_t>(frames);
}

}  // namespace

bool renderOffline(const EngineSettings& settings, const RenderSounds& sounds, double beats, double rate,
                   double bpm, RenderResult& out, const RenderProgress& progress) {
    const bool anySound = std::any_of(sounds.begin(), sounds.end(), [](const SoundRef& s) { return s != nullptr; });
    if (!anySound) return false;
    if (!(bpm > 0.0) || !std::isfinite(bpm)) bpm = 120.0;
    const int64_t frames = renderFrames(beats, rate, bpm);
    if (frames == 0) return false;

    auto engine = std::make_unique<MorphEngine>(rate);
    engine->setTempo(bpm);
    engine->setSettings(settings);
    for (int slot = 0; slot < SLOT_COUNT; ++slot)
        engine->setSource(slot, renderViewOf(sounds[static_cast<std::size_t>(slot)]));

    out.sampleRate = rate;
    out.left.assign(static_cast<std::size_t>(frames), 0.0f);
    out.right.assign(static_cast<std::size_t>(frames), 0.0f);

    NoteEvent note;
    note.kind = NoteEvent::NoteOn;
    note.frame = 0;
    note.note = ROOT_KEY;
    note.velocity = 1.0;
    int64_t nextReport = PROGRESS_EVERY;
    for (int64_t at = 0; at < frames; at += RENDER_BLOCK) {
        const auto count = static_cast<uint32_t>(std::min<int64_t>(RENDER_BLOCK, frames - at));
        const bool first = at == 0;
        engine->process(out.left.data() + at, out.right.data() + at, count, first ? &note : nullptr, first ? 1u : 0u);
        if (progress && at + count >= nextReport) {
            progress(static_cast<double>(at + count) / static_cast<double>(frames));
            nextReport += PROGRESS_EVERY;
        }
    }
    if (progress) progress(1.0);
    return true;
}

bool PluginCore::renderCurrentMorph(double beats, RenderResult& out, const RenderProgress& progress) {
    EngineSettings settings;
    RenderSounds sounds;
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        settings = stateSettings_;
        for (std::size_t i = 0; i < sounds.size(); ++i) sounds[i] = stateSlots_[i];
    }
    for (int i = 0; i < PARAM_COUNT; ++i)
        settings.params[static_cast<std::size_t>(i)] = engineValueOf(i, parameterValue(static_cast<uint32_t>(i)));
    return renderOffline(settings, sounds, beats, sampleRate_.load(std::memory_order_relaxed), lastHostTempo(), out,
                         progress);
}

bool PluginCore::renderSettingsText(double beats, const std::string& settingsText, const RenderSounds& sounds,
                                    RenderResult& out, const RenderProgress& progress) {
    const EngineSettings settings = parseEngineSettings(settingsText);
    return renderOffline(settings, sounds, beats, sampleRate_.load(std::memory_order_relaxed), lastHostTempo(), out,
                         progress);
}

}  // namespace tolvane
