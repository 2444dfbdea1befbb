#include "plugin/program_load.hpp"

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "plugin/factory_programs.hpp"
#include "sounds/base64.hpp"

namespace tolvane {
namespace {

std::string soundIdOf(const Json& source) {
    if (!source.is_object() || !source.contains("sample")) return {};
    const Json& sample = source["sample"];
    if (!sample.is_object() || !sample.contains("id") || !sample["id"].is_string()) return {};
    return sample["id"].get<std::string>();
}

// One of the user's own sounds: only those survive a preset.
bool isOwnSoundId(const std::string& id) { return !id.empty() && !isBuiltInSoundId(id); }

bool playsOwnSound(const Json& source) { return isOwnSoundId(soundIdOf(source)); }

// A patch made only of the slots that hold own sounds, for a host that never stored a patch; a
// patch without sources when no slot holds one (the usual case: not worth a list of empty sources).
Json patchOfSlots(const std::array<SoundRef, SLOT_COUNT>& slots) {
    if (std::none_of(slots.begin(), slots.end(), [](const SoundRef& sound) { return sound && isOwnSoundId(sound->id); }))
        return Json::object();
    Json sources = Json::array();
    for (const SoundRef& sound : slots) {
        Json source{{"sample", nullptr}, {"start", 0}, {"end", 1}, {"loop", true}, {"gain", 0}, {"pitch", 0}};
        if (sound && isOwnSoundId(sound->id)) source["sample"] = Json{{"id", sound->id}, {"name", sound->name}};
        sources.push_back(std::move(source));
    }
    return Json{{"sources", std::move(sources)}};
}

// The patch's sources (none when it has no list of them).
const Json& sourcesOf(const Json& patch) {
    static const Json noSources = Json::array();
    return patch.is_object() && patch.contains("sources") && patch["sources"].is_array() ? patch["sources"] : noSources;
}

// Whether any source of the patch plays one of the user's own sounds: only those survive a preset.
bool holdsOwnSound(const Json& patch) {
    for (const Json& source : sourcesOf(patch))
        if (playsOwnSound(source)) return true;
    return false;
}

// The merge, with the position in the current patch that each source came from (-1: the preset's).
Json mergeWithOrigins(const Json& presetPatch, const Json& currentPatch, std::vector<int>& origins) {
    Json patch = presetPatch.is_object() ? presetPatch : Json::object();
    origins.clear();
    if (!holdsOwnSound(currentPatch)) return patch;
    const Json& current = sourcesOf(currentPatch);
    normalisePatch(patch);
    Json& sources = patch["sources"];
    const std::size_t presetCount = sources.size();
    origins.assign(presetCount, -1);
    for (std::size_t i = 0; i < current.size(); ++i) {
        if (!playsOwnSound(current[i])) continue;
        if (i < presetCount) {
            sources[i] = current[i];
            origins[i] = static_cast<int>(i);
        } else {
            sources.push_back(current[i]);
            origins.push_back(static_cast<int>(i));
        }
    }
    normalisePatch(patch);  // appended sources get transitions like the last one
    return patch;
}

}  // namespace

Json patchOfState(const std::string& patchState) {
    if (patchState.empty()) return Json::object();
    const std::string text = base64DecodeText(patchState);
    const Json record = Json::parse(text, nullptr, false);
    if (record.is_discarded() || !record.is_object() || !record.contains("patch") || !record["patch"].is_object())
        return Json::object();
    return record["patch"];
}

Json mergeFactoryPatch(const Json& presetPatch, const Json& currentPatch) {
    std::vector<int> origins;
    return mergeWithOrigins(presetPatch, currentPatch, origins);
}

namespace {

// The load from the merged patch; `origins` as mergeWithOrigins gives them.
void fillLoad(const FactoryProgram& program, const Json& patch, const std::vector<int>& origins,
              const std::array<SoundRef, SLOT_COUNT>& currentSlots, ProgramLoad& out) {
    Json normalised = patch;
    normalisePatch(normalised);
    const Json& sources = normalised["sources"];
    for (std::size_t slot = 0; slot < out.sounds.size(); ++slot) {
        out.sounds[slot] = nullptr;
        if (slot >= sources.size()) continue;
        const int origin = slot < origins.size() ? origins[slot] : -1;
        if (origin >= 0) {
            // an own sound moves with its source
            if (static_cast<std::size_t>(origin) < currentSlots.size()) out.sounds[slot] = currentSlots[origin];
            continue;
        }
        out.sounds[slot] = builtInSound(soundIdOf(sources[slot]));
    }

    const std::string settingsText = patchSettingsText(patch);
    out.settings = parseEngineSettings(settingsText);
    out.settingsState = base64Encode(settingsText);
    out.parameters = patchHostValues(patch);
    const Json record{{"patch", patch}, {"presetName", program.name}, {"category", program.category}, {"edited", false}};
    out.patchState = base64Encode(record.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// A preset over a patch without own sounds is the preset alone: made once per program and kept
// (the built-in sounds it holds are kept for the whole run anyway). Every restored project asks
// for one, before its own states replace it.
void presetAloneLoad(uint32_t index, const FactoryProgram& program, ProgramLoad& out) {
    static std::mutex mutex;
    static std::map<uint32_t, ProgramLoad> made;
    std::lock_guard<std::mutex> lock(mutex);
    auto found = made.find(index);
    if (found == made.end()) {
        ProgramLoad load;
        fillLoad(program, program.patch.is_object() ? program.patch : Json::object(), {}, {}, load);
        found = made.emplace(index, std::move(load)).first;
    }
    out = found->second;
}

}  // namespace

bool buildProgramLoad(uint32_t index, const std::string& currentPatchState,
                      const std::array<SoundRef, SLOT_COUNT>& currentSlots, ProgramLoad& out) {
    const std::vector<FactoryProgram>& programs = factoryPrograms();
    if (index >= programs.size()) return false;
    const FactoryProgram& program = programs[index];

    Json current = patchOfState(currentPatchState);
    if (!current.contains("sources")) current = patchOfSlots(currentSlots);
    if (!holdsOwnSound(current)) {
        presetAloneLoad(index, program, out);
        return true;
    }
    std::vector<int> origins;
    const Json patch = mergeWithOrigins(program.patch, current, origins);
    fillLoad(program, patch, origins, currentSlots, out);
    return true;
}

}  // namespace tolvane
