// Feeds arbitrary state streams to the VST3 glue's state reader, cut into reads of lengths the
// input chooses. Whatever the read lengths, the plug-in must end in the state that reading the
// same stream whole gives, and a saved state must load back to itself.
// Input: one byte giving how many read lengths follow, those lengths (each byte + 1), the stream.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "travesty/component.h"
#include "travesty/factory.h"
#include "travesty/bstream.h"
#include "../tests/window/vst3_host_objects.hpp"
#include "fuzz_check.hpp"
#include "glue_state_fuzz.hpp"

extern "C" v3_plugin_factory** GetPluginFactory();
extern "C" bool ModuleEntry(void*);

namespace {

// A host stream: reads hand over pieces of the given lengths (cycled; none: what was asked),
// writes append.
struct Stream : v3_funknown {
    v3_bstream stream;
    Stream* self = this;
    const uint8_t* data = nullptr;
    std::size_t size = 0, at = 0, call = 0;
    const std::vector<std::size_t>* lengths = nullptr;
    std::string written;

    Stream() {
        query_interface = [](void* me, const v3_tuid iid, void** obj) -> v3_result {
            const bool known = v3_tuid_match(iid, v3_funknown_iid) || v3_tuid_match(iid, v3_bstream_iid);
            *obj = known ? me : nullptr;
            return known ? V3_OK : V3_NO_INTERFACE;
        };
        ref = [](void*) -> uint32_t { return 1; };
        unref = [](void*) -> uint32_t { return 1; };
        stream.read = [](void* me, void* buffer, int32_t asked, int32_t* done) -> v3_result {
            Stream& s = **static_cast<Stream**>(me);
            std::size_t n = std::min<std::size_t>(std::size_t(std::max(asked, 0)), s.size - s.at);
            if (s.lengths != nullptr && !s.lengths->empty()) n = std::min(n, (*s.lengths)[s.call++ % s.lengths->size()]);
            std::memcpy(buffer, s.data + s.at, n);
            s.at += n;
            *done = int32_t(n);
            return V3_OK;
        };
        stream.write = [](void* me, void* buffer, int32_t count, int32_t* done) -> v3_result {
            Stream& s = **static_cast<Stream**>(me);
            s.written.append(static_cast<const char*>(buffer), std::size_t(std::max(count, 0)));
            *done = count;
            return V3_OK;
        };
        stream.seek = [](void*, int64_t, int32_t, int64_t*) -> v3_result { return V3_NOT_IMPLEMENTED; };
        stream.tell = [](void* me, int64_t* pos) -> v3_result {
            *pos = int64_t((**static_cast<Stream**>(me)).at);
            return V3_OK;
        };
    }
    v3_bstream** handle() { return reinterpret_cast<v3_bstream**>(&self); }
};

struct Instance {
    v3_component** component = nullptr;
    Instance() {
        static tolvane::testhost::HostApplication host;
        static const bool entered = ModuleEntry(nullptr);
        FUZZ_CHECK(entered);
        static v3_plugin_factory** const factory = GetPluginFactory();  // one for the run
        v3_class_info info{};
        for (int32_t i = 0, n = v3_cpp_obj(factory)->num_classes(factory); i < n; ++i) {
            v3_cpp_obj(factory)->get_class_info(factory, i, &info);
            if (std::strcmp(info.category, "Audio Module Class") == 0) break;
        }
        FUZZ_CHECK(v3_cpp_obj(factory)->create_instance(factory, info.class_id, v3_component_iid,
                                                        reinterpret_cast<void**>(&component)) == V3_OK);
        v3_cpp_obj_initialize(component, host.handle());
    }
    bool load(const uint8_t* data, std::size_t size, const std::vector<std::size_t>& lengths) {
        Stream in;
        in.data = data;
        in.size = size;
        in.lengths = &lengths;
        return v3_cpp_obj(component)->set_state(component, in.handle()) == V3_OK;
    }
    std::string save() {
        Stream out;
        FUZZ_CHECK(v3_cpp_obj(component)->get_state(component, out.handle()) == V3_OK);
        return std::move(out.written);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    return tolvane::fuzz::fuzzGlueState<Instance>(data, size);
}
