#include "plugin/factory_programs.hpp"

#include <map>
#include <mutex>

#include "plugin/factory_presets_data.hpp"
#include "sounds/wav_reader.hpp"

namespace tolvane {
namespace {

const char* const BUILT_IN_PREFIX = "sound-preset-";

std::vector<FactoryProgram> readPrograms() {
    const EmbeddedFile file = embeddedPresetsJson();
    const Json document = Json::parse(file.data, file.data + file.size, nullptr, false);
    std::vector<FactoryProgram> programs;
    if (document.is_discarded() || !document.contains("presets") || !document["presets"].is_array()) return programs;
    for (const Json& record : document["presets"]) {
        if (!record.is_object() || !record.contains("name") || !record["name"].is_string()) continue;
        FactoryProgram program;
        program.name = record["name"].get<std::string>();
        program.category = record.value("category", "");
        program.patch = record.value("patch", Json::object());
        programs.push_back(std::move(program));
    }
    return programs;
}

// The built-in sound's display name, as the factory presets give it.
std::string nameOfSound(const std::string& id) {
    for (const FactoryProgram& program : factoryPrograms()) {
        const Json& sources = program.patch.value("sources", Json::array());
        for (const Json& source : sources) {
            const Json sample = source.is_object() ? source.value("sample", Json()) : Json();
            if (sample.is_object() && sample.value("id", "") == id && sample.contains("name") && sample["name"].is_string())
                return sample["name"].get<std::string>();
        }
    }
    return id.substr(std::string(BUILT_IN_PREFIX).size());
}

SoundRef decodeSound(const std::string& id) {
    const std::string file = id.substr(std::string(BUILT_IN_PREFIX).size()) + ".wav";
    for (const EmbeddedFile* entry = embeddedSoundFiles(); entry->name != nullptr; ++entry) {
        if (file != entry->name) continue;
        SoundData sound;
        if (!readWav(entry->data, entry->size, sound)) return nullptr;
        sound.id = id;
        sound.name = nameOfSound(id);
        return std::make_shared<const SoundData>(std::move(sound));
    }
    return nullptr;
}

}  // namespace

const std::vector<FactoryProgram>& factoryPrograms() {
    static const std::vector<FactoryProgram> programs = readPrograms();
    return programs;
}

bool isBuiltInSoundId(const std::string& id) { return id.rfind(BUILT_IN_PREFIX, 0) == 0; }

SoundRef builtInSound(const std::string& id) {
    if (!isBuiltInSoundId(id)) return nullptr;
    static std::mutex mutex;
    static std::map<std::string, SoundRef> sounds;  // kept: never freed while a slot may read it
    std::lock_guard<std::mutex> lock(mutex);
    auto found = sounds.find(id);
    if (found != sounds.end()) return found->second;
    SoundRef sound = decodeSound(id);
    if (sound) sounds.emplace(id, sound);
    return sound;
}

}  // namespace tolvane
