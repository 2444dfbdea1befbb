/*
 * Gathers everything a render needs before it starts and turns each problem into a message for the
 * user. The chosen source is read first, because it gives the settings, the number of sources and,
 * when no length was asked for, the beats. Built-in sounds are loaded along with a preset or
 * patch; the user's own files follow and are checked against that number of sources. One
 * SoundFiles cache serves both steps. The length is judged last, once the beats are final.
 */
#include "render_job.hpp"

#include <cmath>
#include <map>
#include <memory>

#include "factory_presets.hpp"
#include "platform/regular_file.hpp"
#include "sounds/wav_reader.hpp"

namespace tolvane::tools {
namespace {

// The longest render in seconds. The message in prepareRenderJob() and the usage text spell out
// the same 600, so change them together.
constexpr double MAX_SECONDS = 600.0;

bool readTextFile(const std::string& path, std::string& text, std::string& problem) {
    std::vector<uint8_t> bytes;
    std::string reason;
    if (!readRegularFile(path, bytes, &reason)) {
        problem = "cannot read '" + path + "': " + reason;
        return false;
    }
    text.assign(bytes.begin(), bytes.end());
    return true;
}

// A text field of a record, or the fallback when it is missing or not a text.
std::string textField(const Json& record, const char* key, const std::string& fallback) {
    if (!record.is_object()) return fallback;
    const auto found = record.find(key);
    return found != record.end() && found->is_string() ? found->get<std::string>() : fallback;
}

// Slot 0 is "A" and slot 7 is "H", as --sound counts them.
std::string letterOf(std::size_t slot) { return std::string(1, static_cast<char>('A' + slot)); }

// Drops the folders and the last extension: "kits/kick.v2.wav" gives "kick.v2". A leading dot
// starts no extension, so ".wav" stays whole.
std::string baseName(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// Loads each sound file once; sources naming the same file share it.
class SoundFiles {
public:
    // The path alone is the key, so a second source with the same path gets the same data, with
    // the id given at the first load. A failed read is not stored and leaves `sound` untouched.
    bool load(const std::string& path, const std::string& id, SoundRef& sound, std::string& problem) {
        auto found = loaded_.find(path);
        if (found != loaded_.end()) {
            sound = found->second;
            return true;
        }
        SoundData data;
        std::string reason;
        if (!readWavFile(path, data, &reason)) {
            problem = "cannot read the sound '" + path + "': " + reason;
            return false;
        }
        data.id = id;
        data.name = baseName(path);
        sound = std::make_shared<const SoundData>(std::move(data));
        loaded_.emplace(path, sound);
        return true;
    }

private:
    std::map<std::string, SoundRef> loaded_;
};

// Gives the bare patch and a title. A preset's patch is taken from the list as it stands; a file
// must pass the depth check and hold a JSON object, and may wrap the patch in a record.
bool readPatch(const RenderOptions& options, Json& patch, std::string& title, std::string& problem) {
    if (options.source == RenderOptions::Source::Preset) {
        std::vector<FactoryPreset> presets;
        if (!loadFactoryPresets(presetsFolder(), presets, problem)) return false;
        const FactoryPreset* preset = findFactoryPreset(presets, options.sourceValue);
        if (preset == nullptr) {
            problem = "unknown preset '" + options.sourceValue + "'; the factory presets are:";
            // The file was read without trouble here, so the whole list can be shown to help with
            // a mistyped name.
            for (const FactoryPreset& known : presets) problem += "\n  " + known.name;
            return false;
        }
        patch = preset->patch;
        title = preset->name;
        return true;
    }
    std::string text;
    if (!readTextFile(options.sourceValue, text, problem)) return false;
    if (!withinJsonDepth(text)) {
        problem = "'" + options.sourceValue + "' is nested more than " + std::to_string(MAX_JSON_DEPTH) +
                  " levels deep: not a patch";
        return false;
    }
    patch = Json::parse(text, nullptr, false);
    if (patch.is_discarded() || !patch.is_object()) {
        problem = "'" + options.sourceValue + "' is not a patch (a JSON object)";
        return false;
    }
    // the "patch" state's record and a preset record carry the patch inside
    if (patch.contains("patch") && patch["patch"].is_object()) {
        // The title must be read before the next line replaces the record that holds it.
        title = textField(patch, "name", textField(patch, "presetName", ""));
        patch = Json(patch["patch"]);
    }
    if (title.empty()) title = baseName(options.sourceValue);
    return true;
}

// Settings and the built-in sounds of a preset or patch.
bool preparePatch(const RenderOptions& options, RenderJob& job, SoundFiles& files, int& sourceCount,
                  std::string& problem) {
    Json patch;
    if (!readPatch(options, patch, job.title, problem)) return false;
    job.settings = parseEngineSettings(patchSettingsText(patch));
    // A length from the command line wins; otherwise the patch's own length is used, which is
    // worked out with the chosen tempo.
    if (options.beats <= 0.0) job.beats = patchTotalBeats(patch, options.bpm);

    // The settings and the length come from the patch as read; this copy is normalised only to
    // walk its sources.
    Json normalised = patch;
    normalisePatch(normalised);
    const Json& sources = normalised["sources"];
    sourceCount = static_cast<int>(sources.size());
    const std::string folder = presetsFolder();
    for (std::size_t slot = 0; slot < sources.size(); ++slot) {
        // The user's file for this slot is loaded later by prepareRenderJob(), so the built-in
        // sound it replaces is never read and cannot fail the job.
        if (!options.soundFiles[slot].empty()) continue;
        const Json& sample = sources[slot]["sample"];
        if (!sample.is_object()) continue;
        const std::string file = builtInSoundFile(folder, sample);
        // A sound that is not built in is only worth a note: the other sources can still be heard.
        // A built-in file that cannot be read ends the job.
        if (file.empty()) {
            const std::string name = textField(sample, "name", textField(sample, "id", "?"));
            job.notes.push_back("source " + letterOf(slot) + " plays \"" + name +
                                "\", which is not built in: it stays silent (give it with --sound " +
                                letterOf(slot) + "=FILE.wav)");
            continue;
        }
        if (!files.load(file, textField(sample, "id", ""), job.sounds[slot], problem)) return false;
    }
    return true;
}

// A settings text names no sounds to load, so job.sounds stays empty here and --sound has to fill
// it.
bool prepareSettings(const RenderOptions& options, RenderJob& job, int& sourceCount, std::string& problem) {
    std::string text;
    if (!readTextFile(options.sourceValue, text, problem)) return false;
    job.settings = parseEngineSettings(text);
    job.title = baseName(options.sourceValue);
    sourceCount = job.settings.sourceCount;
    if (options.beats <= 0.0) {
        const bool seconds = job.settings.params[ParamLengthUnit] == 1.0;  // as the engine's timeline reads it
        double total = 0.0;
        for (int k = 0; k < job.settings.transitionCount; ++k) {
            const double length = job.settings.transitions[static_cast<std::size_t>(k)].length;
            // Lengths are in seconds or in bars of four beats. At 120 bpm a length of 2 adds 2 *
            // 120 / 60 = 4 beats as seconds, or 2 * 4 = 8 beats as bars.
            total += seconds ? length * options.bpm / 60.0 : length * 4.0;
        }
        job.beats = total;
    }
    return true;
}

}  // namespace

bool prepareRenderJob(const RenderOptions& options, RenderJob& job, std::string& problem) {
    SoundFiles files;
    int sourceCount = 0;
    // Set before the source is read, since the prepare functions replace it only when no length
    // was given.
    job.beats = options.beats;
    const bool read = options.source == RenderOptions::Source::Settings
                          ? prepareSettings(options, job, sourceCount, problem)
                          : preparePatch(options, job, files, sourceCount, problem);
    if (!read) return false;

    for (std::size_t slot = 0; slot < options.soundFiles.size(); ++slot) {
        const std::string& path = options.soundFiles[slot];
        if (path.empty()) continue;
        // With three sources, --sound D is slot 3 and is refused with "A to C".
        if (static_cast<int>(slot) >= sourceCount) {
            problem = "--sound " + letterOf(slot) + ": the morph has " + std::to_string(sourceCount) +
                      " sources (A to " + letterOf(static_cast<std::size_t>(sourceCount - 1)) + ")";
            return false;
        }
        if (!files.load(path, "file-" + letterOf(slot), job.sounds[slot], problem)) return false;
    }

    bool anySound = false;
    for (const SoundRef& sound : job.sounds) anySound = anySound || sound != nullptr;
    if (!anySound) {
        problem = "no source has a sound: give one with --sound A=FILE.wav";
        return false;
    }
    const double seconds = job.beats * 60.0 / options.bpm;
    if (seconds > MAX_SECONDS) {
        // snprintf cuts the message to fit, which matters because %.1f writes a huge length out in
        // full.
        char text[160];
        std::snprintf(text, sizeof text, "%.6g beats at %.6g bpm last %.1f s; the limit is 600 seconds (use --beats or --bars)",
                      job.beats, options.bpm, seconds);
        problem = text;
        return false;
    }
    // Written as a negated test so that a NaN length is refused too. At 48000 Hz, 0.00001 s is
    // 0.48 frames, which rounds to 0 and fails.
    if (!(std::round(seconds * options.rate) >= 1.0)) {
        problem = "the length is shorter than one frame";
        return false;
    }
    return true;
}

// Appends to `text`, with tabs between the three fields; a missing category or tag leaves its
// field empty.
bool listFactoryPresets(std::string& text, std::string& problem) {
    std::vector<FactoryPreset> presets;
    if (!loadFactoryPresets(presetsFolder(), presets, problem)) return false;
    for (const FactoryPreset& preset : presets) text += preset.name + "\t" + preset.category + "\t" + preset.tag + "\n";
    return true;
}

}  // namespace tolvane::tools
