#include "preset_measures.hpp"

#include <algorithm>

#include "factory_presets.hpp"
#include "render_job.hpp"
#include "source_reading.hpp"

namespace tolvane::tools {

bool factoryPresetNames(std::vector<std::string>& names, std::string& problem) {
    std::vector<FactoryPreset> presets;
    if (!loadFactoryPresets(presetsFolder(), presets, problem)) return false;
    names.clear();
    for (const FactoryPreset& preset : presets) names.push_back(preset.name);
    return true;
}

bool measureFactoryPreset(const std::string& name, double rate, double bars, double guard, PresetMeasures& out,
                          std::string& problem) {
    RenderOptions options;
    options.source = RenderOptions::Source::Preset;
    options.sourceValue = name;
    options.rate = rate;
    options.beats = bars * 4.0;
    RenderJob job;
    if (!prepareRenderJob(options, job, problem)) return false;
    RenderResult result;
    if (!renderOffline(job.settings, job.sounds, job.beats, rate, options.bpm, result)) {
        problem = "the preset '" + name + "' could not be rendered";
        return false;
    }
    out.preset = job.title;
    out.rate = rate;
    out.seconds = static_cast<double>(result.left.size()) / rate;
    out.bandEdgeHz = sourcesBandEdge(job.settings, job.sounds);
    out.judgedFromHz = out.bandEdgeHz * guard;
    out.render = measureRender(result, out.judgedFromHz);

    const auto frames = static_cast<int64_t>(result.left.size());
    const std::vector<int64_t> wraps = readerWrapFrames(job.settings, job.sounds, rate, options.bpm, frames);
    const std::vector<float> ratios = stepRatios(result);
    const auto reach = static_cast<int64_t>(LOOP_POINT_SECONDS * rate + 0.5);
    out.loopPoints = static_cast<int>(wraps.size());
    out.worstLoopStep = 0.0;
    for (const int64_t wrap : wraps) {
        const int64_t low = std::max<int64_t>(0, wrap - reach), high = std::min(frames, wrap + reach + 1);
        for (int64_t n = low; n < high; ++n)
            out.worstLoopStep = std::max(out.worstLoopStep, static_cast<double>(ratios[static_cast<std::size_t>(n)]));
    }
    return true;
}

}  // namespace tolvane::tools
