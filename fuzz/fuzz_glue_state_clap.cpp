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
#include "glue_state_fuzz.hpp"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    return tolvane::fuzz::fuzzGlueState<Instance>(data, size);
}
