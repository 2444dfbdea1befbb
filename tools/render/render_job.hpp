#pragma once
// Turns tolvane-render's options into what the offline render needs: the engine settings, the
// eight sounds and the length in beats.
#include <string>
#include <vector>

#include "engine/engine_settings.hpp"
#include "plugin/offline_render.hpp"
#include "render_options.hpp"

namespace tolvane::tools {

struct RenderJob {
    EngineSettings settings;
    RenderSounds sounds{};
    double beats = 0.0;
    std::string title;                // the preset's name or the file's
    std::vector<std::string> notes;   // things the user should know, the render goes on
};

// Reads the preset, patch or settings file and the sounds; false with a message for the user. Any thread.
bool prepareRenderJob(const RenderOptions& options, RenderJob& job, std::string& problem);

// Every factory preset's name, one per line, with its category and tag. Any thread.
bool listFactoryPresets(std::string& text, std::string& problem);

}  // namespace tolvane::tools
