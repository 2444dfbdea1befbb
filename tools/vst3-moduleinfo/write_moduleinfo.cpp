// Writes the VST3 bundle's Contents/Resources/moduleinfo.json from the plug-in's own description,
// so that a host can list the plug-in without loading its DLL: the module's name and version,
// the factory's vendor, and its one audio class with the id, category and sub-categories the
// framework's factory reports. Built and run on the build machine.
// usage: write_moduleinfo HOME_PAGE OUTPUT
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "plugin/DistrhoPluginInfo.h"
#include "plugin/plugin_description.hpp"

namespace {

using namespace tolvane;

// The framework's VST3 glue makes the audio class id of four 32-bit words: the brand id, "clas",
// the unique id and 0, stored in the machine's (little-endian) byte order. Windows hosts print
// it as a COM GUID: the first word, the next two 16-bit halves, then the last eight bytes in
// memory order.
std::string classIdAsWindowsPrintsIt() {
    const uint32_t words[4] = {PLUGIN_BRAND_ID, fourCharCode("clas"), PLUGIN_UNIQUE_ID, 0};
    char text[33];
    std::snprintf(text, sizeof text, "%08X%04X%04X", unsigned(words[0]), unsigned(words[1] & 0xffff),
                  unsigned(words[1] >> 16));
    std::string id = text;
    for (int word = 2; word < 4; ++word)
        for (int byte = 0; byte < 4; ++byte) {
            std::snprintf(text, sizeof text, "%02X", unsigned((words[word] >> (8 * byte)) & 0xff));
            id += text;
        }
    return id;
}

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + '"';
}

std::vector<std::string> subCategories() {
    std::vector<std::string> parts(1);
    for (const char* c = DISTRHO_PLUGIN_VST3_CATEGORIES; *c != '\0'; ++c) {
        if (*c == '|') parts.emplace_back();
        else parts.back() += *c;
    }
    return parts;
}

std::string moduleInfo(const std::string& homePage) {
    const std::string version = std::to_string(PLUGIN_VERSION_MAJOR) + "." + std::to_string(PLUGIN_VERSION_MINOR) +
                                "." + std::to_string(PLUGIN_VERSION_MICRO);
    std::string categories;
    for (const std::string& part : subCategories()) categories += (categories.empty() ? "" : ", ") + quoted(part);
    return "{\n"
           "  \"Name\": " + quoted(PLUGIN_NAME) + ",\n"
           "  \"Version\": " + quoted(version) + ",\n"
           "  \"Factory Info\": {\n"
           "    \"Vendor\": " + quoted(PLUGIN_MAKER) + ",\n"
           "    \"URL\": " + quoted(homePage) + ",\n"
           "    \"E-Mail\": \"\",\n"
           "    \"Flags\": {\n"
           "      \"Unicode\": true,\n"
           "      \"Classes Discardable\": false,\n"
           "      \"Component Non Discardable\": false\n"
           "    }\n"
           "  },\n"
           "  \"Compatibility\": [],\n"
           "  \"Classes\": [\n"
           "    {\n"
           "      \"CID\": " + quoted(classIdAsWindowsPrintsIt()) + ",\n"
           "      \"Category\": \"Audio Module Class\",\n"
           "      \"Name\": " + quoted(PLUGIN_NAME) + ",\n"
           "      \"Vendor\": " + quoted(PLUGIN_MAKER) + ",\n"
           "      \"Version\": " + quoted(version) + ",\n"
           // what the framework's factory reports as its SDK
           "      \"SDKVersion\": \"Travesty 3.7.4\",\n"
           "      \"Sub Categories\": [" + categories + "],\n"
           "      \"Class Flags\": 0,\n"
           "      \"Cardinality\": 2147483647,\n"
           "      \"Snapshots\": []\n"
           "    }\n"
           "  ]\n"
           "}\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: write_moduleinfo HOME_PAGE OUTPUT\n";
        return 2;
    }
    std::ofstream out(argv[2], std::ios::binary);
    out << moduleInfo(argv[1]);
    if (!out.flush()) {
        std::cerr << "write_moduleinfo: could not write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
