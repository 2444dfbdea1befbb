// Feeds arbitrary state streams to the CLAP glue's state reader, cut into reads of lengths the
// input chooses. Whatever the read lengths, the plug-in must end in the state that reading the
// same stream whole gives, and a saved state must load back to itself.
// Input: one byte giving how many read lengths follow, those lengths (each byte + 1), the stream.
#include <clap/entry.h>
#include <clap/ext/state.h>
#include <clap/host.h>
#include <clap/plugin-factory.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_check.hpp"

extern "C" const clap_plugin_entry_t clap_entry;

namespace {

struct Reads {
    const uint8_t* data;
    std::size_t size, at;
    const std::vector<std::size_t>* lengths;  // cycled; empty: every read takes what was asked
    std::size_t call;
};
int64_t readPiece(const clap_istream_t* s, void* buffer, uint64_t asked) {
    auto* r = static_cast<Reads*>(s->ctx);
    std::size_t n = std::min<std::size_t>(asked, r->size - r->at);
    if (!r->lengths->empty()) n = std::min(n, (*r->lengths)[r->call++ % r->lengths->size()]);
    std::memcpy(buffer, r->data + r->at, n);
    r->at += n;
    return int64_t(n);
}
int64_t writeAll(const clap_ostream_t* s, const void* buffer, uint64_t size) {
    static_cast<std::string*>(s->ctx)->append(static_cast<const char*>(buffer), size);
    return int64_t(size);
}
const void* noExtension(const clap_host_t*, const char*) { return nullptr; }
void noRequest(const clap_host_t*) {}
const clap_host_t host{CLAP_VERSION, nullptr, "fuzz", "", "", "1", noExtension, noRequest, noRequest, noRequest};

struct Instance {
    const clap_plugin_t* plugin = nullptr;
    const clap_plugin_state_t* state = nullptr;
    Instance() {
        static const bool ready = clap_entry.init("fuzz");
        (void)ready;
        const auto* factory = static_cast<const clap_plugin_factory_t*>(clap_entry.get_factory(CLAP_PLUGIN_FACTORY_ID));
        plugin = factory->create_plugin(factory, &host, factory->get_plugin_descriptor(factory, 0)->id);
        plugin->init(plugin);
        state = static_cast<const clap_plugin_state_t*>(plugin->get_extension(plugin, CLAP_EXT_STATE));
    }
    bool load(const uint8_t* data, std::size_t size, const std::vector<std::size_t>& lengths) {
        Reads reads{data, size, 0, &lengths, 0};
        clap_istream_t in{&reads, readPiece};
        return state->load(plugin, &in);
    }
    std::string save() {
        std::string out;
        clap_ostream_t stream{&out, writeAll};
        FUZZ_CHECK(state->save(plugin, &stream));
        return out;
    }
};

// Every state empty and every parameter at its default, so that no input sees an earlier one.
std::string cleanState() {
    std::string s = std::string("__dpf_state_begin__") + '\0';
    for (const char* key : {"patch", "settings", "source0", "source1", "source2", "source3", "source4", "source5",
                            "source6", "source7"})
        s += std::string(key) + '\0' + '\0';
    s += std::string("__dpf_state_end__") + '\0' + "__dpf_parameters_begin__" + '\0';
    const char* defaults[][2] = {{"morph", "0"}, {"sync", "0"}, {"playMode", "0"}, {"lengthUnit", "0"},
                                 {"keysTranspose", "1"}, {"attack", "5"}, {"release", "250"}, {"mix", "1"},
                                 {"width", "1"}, {"outputLevel", "0"}};
    for (const auto& d : defaults) s += std::string(d[0]) + '\0' + d[1] + '\0';
    return s + "__dpf_parameters_end__" + '\0' + '\xfe' + '\0';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static Instance cut, whole;
    static const std::string clean = cleanState();
    static const std::vector<std::size_t> asked;
    if (size == 0) return 0;
    const std::size_t count = std::min<std::size_t>(data[0] % 8, size - 1);
    std::vector<std::size_t> lengths;
    for (std::size_t i = 0; i < count; ++i) lengths.push_back(std::size_t(data[1 + i]) + 1);
    const uint8_t* stream = data + 1 + count;
    const std::size_t streamSize = size - 1 - count;

    for (Instance* instance : {&cut, &whole})
        FUZZ_CHECK(instance->load(reinterpret_cast<const uint8_t*>(clean.data()), clean.size(), asked));
    const bool cutLoaded = cut.load(stream, streamSize, lengths);
    const bool wholeLoaded = whole.load(stream, streamSize, asked);
    FUZZ_CHECK(cutLoaded == wholeLoaded);
    const std::string saved = whole.save();
    FUZZ_CHECK(cut.save() == saved);

    // what was saved loads back to itself
    FUZZ_CHECK(whole.load(reinterpret_cast<const uint8_t*>(saved.data()), saved.size(), asked));
    FUZZ_CHECK(whole.save() == saved);
    return 0;
}
