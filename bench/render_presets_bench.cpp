// Prints the offline render speed of every factory preset (times real time, 48 kHz, its whole
// length, best of three runs) and the peak memory of a 600-second render at 48 kHz, counted
// the way the plug-in holds it: both float arrays and the WAV bytes at once.
// usage: tolvane_render_presets_bench [--skip-long]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>

#include "factory_presets.hpp"
#include "plugin/offline_render.hpp"
#include "sounds/wav_reader.hpp"
#include "sounds/wav_writer.hpp"

namespace {

using namespace tolvane;
using namespace tolvane::tools;

constexpr double RATE = 48000.0;
constexpr double BPM = 120.0;

// Peak resident memory of this process so far, in MiB (VmHWM).
double peakMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    // For a line such as "VmHWM:  524288 kB", substr(6) drops the key, stod skips the blanks and
    // stops at the unit, and 524288 / 1024 gives 512 MiB.
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    // Reached when /proc gave no such line; on Linux ru_maxrss is also a peak in kilobytes, so the
    // same division holds.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Resident memory at this moment rather than at its peak, in MiB from the VmRSS line; 0.0 when
// that line is not found.
double currentMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0.0;
}

// Fills one slot per source with its built-in sound and returns false as soon as a file cannot be
// read. A source without a built-in file leaves its slot untouched, so callers pass in an empty
// set. Decoded files stay in the cache under their path and are shared, so a sound used by several
// presets is read once.
bool soundsOf(const FactoryPreset& preset, const std::string& folder, std::map<std::string, SoundRef>& cache,
              RenderSounds& sounds) {
    // A copy, because normalisePatch works on its argument and the preset is const.
    Json patch = preset.patch;
    normalisePatch(patch);
    for (std::size_t i = 0; i < patch["sources"].size(); ++i) {
        const std::string file = builtInSoundFile(folder, patch["sources"][i]["sample"]);
        if (file.empty()) continue;
        SoundRef& sound = cache[file];
        if (!sound) {
            SoundData data;
            if (!readWavFile(file, data)) return false;
            sound = std::make_shared<const SoundData>(std::move(data));
        }
        sounds[i] = sound;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const bool skipLong = argc > 1 && std::strcmp(argv[1], "--skip-long") == 0;
    const std::string folder = presetsFolder();
    std::vector<FactoryPreset> presets;
    std::string problem;
    if (!loadFactoryPresets(folder, presets, problem)) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        return 1;
    }
    std::map<std::string, SoundRef> cache;

    if (!skipLong) {
        // first, so the peak belongs to this render alone
        RenderSounds sounds{};
        if (!soundsOf(presets.front(), folder, cache, sounds)) return 1;
        const EngineSettings settings = parseEngineSettings(patchSettingsText(presets.front().patch));
        // Read after the sounds are loaded, so they are part of this baseline; it is printed
        // beside the peak, not subtracted from it.
        const double before = currentMiB();
        const auto start = std::chrono::steady_clock::now();
        std::size_t bytes = 0;
        {
            // The result and the WAV bytes must be alive together for the peak to count both. The
            // block frees them before the clock is read, so the time covers rendering, encoding
            // and release.
            RenderResult result;
            if (!renderOffline(settings, sounds, 1200.0, RATE, BPM, result)) return 1;
            const std::vector<uint8_t> wav = encodeWav(result.left, result.right, result.sampleRate);
            bytes = wav.size();
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("600-second render at 48 kHz (\"%s\", 1200 beats at 120 bpm) and its WAV bytes:\n",
                    presets.front().name.c_str());
        // The 600.0 is 1200 beats * 60 / 120 bpm; it has to follow when the beats or BPM change.
        std::printf("  peak resident memory %.1f MiB (%.1f MiB before the render); WAV %.1f MiB; %.1f s, %.1fx real time\n",
                    peakMiB(), before, static_cast<double>(bytes) / (1024.0 * 1024.0), seconds, 600.0 / seconds);
    }

    std::printf("Render speed per factory preset, whole length at 120 bpm, 48 kHz (times real time, best of 3):\n");
    for (const FactoryPreset& preset : presets) {
        RenderSounds sounds{};
        if (!soundsOf(preset, folder, cache, sounds)) return 1;
        const EngineSettings settings = parseEngineSettings(patchSettingsText(preset.patch));
        const double beats = patchTotalBeats(preset.patch, BPM);
        double best = 1e30;
        RenderResult result;
        for (int run = 0; run < 3; ++run) {
            const auto start = std::chrono::steady_clock::now();
            if (!renderOffline(settings, sounds, beats, RATE, BPM, result)) return 1;
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        // Taken from the frames rendered, not from the beats: 480000 frames are 10 s, and a best
        // run of 0.05 s then prints 200.0x.
        const double audioSeconds = static_cast<double>(result.left.size()) / RATE;
        std::printf("  %-18s %-22s %6.2f s  %7.1fx\n", preset.name.c_str(), preset.tag.c_str(), audioSeconds,
                    audioSeconds / best);
    }
    return 0;
}
