// The VST3 bundle's Contents/Resources/moduleinfo.json, read as a host reads it to list the
// plug-in without loading it, against what the loaded module's factory reports: it parses,
// names the module and its version, the factory's vendor, and the one audio class with the id
// (as Windows hosts print it), name, vendor, version, category and sub-categories.
// usage: vst3_moduleinfo_test Tolvane.vst3/Contents/x86_64-win/Tolvane.vst3
#include "platform/windows_api.hpp"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "loader_checks.hpp"
#include "vst3_test_host.hpp"

using namespace tolvane::loader;

namespace {

// A class id as Windows hosts print it: the COM layout of a GUID (a 32-bit, two 16-bit numbers,
// then eight bytes), 32 hex digits.
std::string windowsClassId(const v3_tuid id) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(id);
    uint32_t data1 = 0;
    uint16_t data2 = 0, data3 = 0;
    std::memcpy(&data1, bytes, 4);
    std::memcpy(&data2, bytes + 4, 2);
    std::memcpy(&data3, bytes + 6, 2);
    char text[40];
    std::snprintf(text, sizeof text, "%08X%04X%04X", unsigned(data1), unsigned(data2), unsigned(data3));
    std::string out = text;
    for (int i = 8; i < 16; ++i) {
        std::snprintf(text, sizeof text, "%02X", unsigned(bytes[i]));
        out += text;
    }
    return out;
}

std::string joined(const nlohmann::json& parts) {
    std::string out;
    if (!parts.is_array()) return out;
    for (const auto& part : parts) out += (out.empty() ? "" : "|") + part.get<std::string>();
    return out;
}

void checkModuleInfo(const nlohmann::json& info, v3_plugin_factory** factory) {
    v3_factory_info factoryInfo{};
    v3_cpp_obj(factory)->get_factory_info(factory, &factoryInfo);
    v3_plugin_factory_2** factory2 = nullptr;
    v3_cpp_obj_query_interface(factory, v3_plugin_factory_2_iid, &factory2);
    check(factory2 != nullptr, "the factory tells its classes' versions (IPluginFactory2)");
    if (factory2 == nullptr) return;
    v3_class_info_2 audio{};
    for (int32_t i = 0, count = v3_cpp_obj(factory)->num_classes(factory); i < count; ++i) {
        v3_class_info_2 c{};
        v3_cpp_obj(factory2)->get_class_info_2(factory2, i, &c);
        if (std::strcmp(c.category, "Audio Module Class") == 0) audio = c;
    }
    v3_cpp_obj_unref(factory2);

    const nlohmann::json& classes = info.value("Classes", nlohmann::json::array());
    check(classes.is_array() && classes.size() == 1, "one class listed");
    if (!classes.is_array() || classes.empty()) return;
    const nlohmann::json& c = classes[0];
    const std::string factoryId = windowsClassId(audio.class_id);
    const struct {
        const char* what;
        std::string listed, reported;
    } fields[] = {
        {"module name", info.value("Name", ""), audio.name},
        {"module version", info.value("Version", ""), audio.version},
        {"factory vendor", info.value("Factory Info", nlohmann::json::object()).value("Vendor", ""), factoryInfo.vendor},
        {"factory address", info.value("Factory Info", nlohmann::json::object()).value("URL", ""), factoryInfo.url},
        {"class id", c.value("CID", ""), factoryId},
        {"class category", c.value("Category", ""), audio.category},
        {"class name", c.value("Name", ""), audio.name},
        {"class vendor", c.value("Vendor", ""), audio.vendor},
        {"class version", c.value("Version", ""), audio.version},
        {"class SDK version", c.value("SDKVersion", ""), audio.sdk_version},
        {"sub-categories", joined(c.value("Sub Categories", nlohmann::json::array())), audio.sub_categories},
    };
    for (const auto& field : fields)
        check(field.listed == field.reported, std::string(field.what) + ": \"" + field.listed + "\" as the factory reports");
    check(c.value("Class Flags", -1) == int(audio.class_flags) && c.value("Cardinality", 0) == audio.cardinality,
          "class flags and cardinality as the factory reports");
    check(factoryId.rfind("516E646C", 0) == 0 && factoryId.size() == 32, "the class id begins 516E646C (" + factoryId + ")");
    check(joined(c.value("Sub Categories", nlohmann::json::array())) == "Instrument|Sampler|Stereo",
          "sub-categories Instrument, Sampler, Stereo");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s Tolvane.vst3\n", argv[0]);
        return 2;
    }
    // where a host looks: beside the binary's folder, in the bundle's Contents\Resources
    std::string path = argv[1];
    path = path.substr(0, path.find_last_of("/\\"));
    path = path.substr(0, path.find_last_of("/\\")) + "/Resources/moduleinfo.json";
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    const nlohmann::json info = nlohmann::json::parse(text.str(), nullptr, false);
    check(file.good() && !info.is_discarded() && info.is_object(), "moduleinfo.json is there and parses (" + path + ")");
    if (info.is_object()) {
        LoadedVst3 plugin(argv[1]);
        if (plugin.factory() != nullptr) checkModuleInfo(info, plugin.factory());
    }
    std::printf("%s\n", failures() == 0 ? "vst3 moduleinfo: all checks passed" : "vst3 moduleinfo: checks failed");
    return failures() == 0 ? 0 : 1;
}
