/*
 * Loads the preset list from disk, finds one preset by the name a user typed, and turns a sample
 * record into the path of its sound file. presetsFolder() gives the folder the other calls are
 * handed. The pointer from findFactoryPreset() leads into the loaded vector, so it holds only
 * while that vector stays unchanged. builtInSoundFile() builds a path without looking at the disk.
 */
#include "factory_presets.hpp"

#include <algorithm>
#include <cctype>

#include "platform/folder_paths.hpp"
#include "platform/regular_file.hpp"

#ifndef TOLVANE_PRESETS_DIR
#define TOLVANE_PRESETS_DIR "presets"
#endif

namespace tolvane::tools {
namespace {

const char* const SOUND_PREFIX = "sound-preset-";

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Keeps a name taken from a JSON record inside the sounds folder: "../x.wav" and "a/b.wav" are
// both refused.
bool isPlainFileName(const std::string& name) {
    return !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
           name != "." && name != "..";
}

}  // namespace

std::string presetsFolder() {
    const std::string chosen = environmentValue("TOLVANE_PRESETS_DIR");  // UTF-8 on every system
    return !chosen.empty() ? chosen : TOLVANE_PRESETS_DIR;
}

bool loadFactoryPresets(const std::string& folder, std::vector<FactoryPreset>& presets, std::string& problem) {
    const std::string path = folder + "/factory-presets.json";
    std::vector<uint8_t> bytes;
    std::string reason;
    if (!readRegularFile(path, bytes, &reason)) {
        problem = "cannot read the factory presets '" + path + "': " + reason;
        return false;
    }
    const std::string text(bytes.begin(), bytes.end());
    if (!withinJsonDepth(text)) {
        problem = "the factory presets '" + path + "' are nested too deeply";
        return false;
    }
    // With false as the third argument a syntax error gives a discarded value instead of an
    // exception.
    const Json document = Json::parse(text, nullptr, false);
    if (document.is_discarded() || !document.contains("presets") || !document["presets"].is_array()) {
        problem = "the factory presets '" + path + "' are not readable JSON";
        return false;
    }
    // Cleared only now, so a failed load leaves the caller's list as it was.
    presets.clear();
    for (const Json& record : document["presets"]) {
        if (!record.is_object() || !record.contains("name") || !record["name"].is_string()) continue;
        FactoryPreset preset;
        preset.name = record["name"].get<std::string>();
        preset.category = record.contains("category") && record["category"].is_string() ? record["category"].get<std::string>() : "";
        preset.tag = record.contains("tag") && record["tag"].is_string() ? record["tag"].get<std::string>() : "";
        preset.patch = record.contains("patch") ? record["patch"] : Json::object();
        presets.push_back(std::move(preset));
    }
    return true;
}

// The exact pass comes first: with "Pad" and "PAD" loaded, "PAD" finds the second, while "pad"
// fits both in the later pass and gives null.
const FactoryPreset* findFactoryPreset(const std::vector<FactoryPreset>& presets, const std::string& name) {
    for (const FactoryPreset& preset : presets)
        if (preset.name == name) return &preset;
    const FactoryPreset* found = nullptr;
    for (const FactoryPreset& preset : presets) {
        if (lowerCase(preset.name) != lowerCase(name)) continue;
        if (found != nullptr) return nullptr;
        found = &preset;
    }
    return found;
}

std::string builtInSoundFile(const std::string& folder, const Json& sample) {
    if (!sample.is_object()) return "";
    if (sample.contains("file") && sample["file"].is_string()) {
        const std::string file = sample["file"].get<std::string>();
        // A name that is not plain falls through to the id.
        if (isPlainFileName(file)) return folder + "/sounds/" + file;
    }
    if (sample.contains("id") && sample["id"].is_string()) {
        const std::string id = sample["id"].get<std::string>();
        // 13 is the length of SOUND_PREFIX: "sound-preset-bell" gives sounds/bell.wav, and the
        // bare prefix leaves an empty name, which is refused.
        if (id.rfind(SOUND_PREFIX, 0) == 0 && isPlainFileName(id.substr(13)))
            return folder + "/sounds/" + id.substr(13) + ".wav";
    }
    return "";
}

}  // namespace tolvane::tools
