#pragma once
// What the CLAP and VST3 state fuzz targets share: a state that resets every state and parameter,
// and the check itself. The input's first bytes choose how the host cuts its reads; the rest is
// the state stream. A stream read in pieces must leave the plug-in as one read whole does, and a
// saved state must load back to itself.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/parameters.hpp"
#include "fuzz_check.hpp"

namespace tolvane::fuzz {

// Every state empty and every parameter at its default, so that no input sees an earlier one.
inline std::string cleanGlueState() {
    std::string s = std::string("__dpf_state_begin__") + '\0';
    for (const char* key : {"patch", "settings", "source0", "source1", "source2", "source3", "source4", "source5",
                            "source6", "source7"})
        s += std::string(key) + '\0' + '\0';
    s += std::string("__dpf_state_end__") + '\0' + "__dpf_parameters_begin__" + '\0';
    for (const ParamInfo& param : PARAMS) {
        char value[32];
        std::snprintf(value, sizeof value, "%g", double(param.defaultValue));
        s += std::string(param.symbol) + '\0' + value + '\0';
    }
    return s + "__dpf_parameters_end__" + '\0' + '\xfe' + '\0';
}

// `Instance` loads a stream with reads of the given lengths (none: whole reads) and saves it.
template <class Instance>
int fuzzGlueState(const uint8_t* data, std::size_t size) {
    // The framework writes each of its assertion lines (an empty key, a misplaced marker) in three
    // pieces to an unbuffered stderr; whole lines keep odd inputs from being spent in writes.
    static const bool lineBuffered = std::setvbuf(stderr, nullptr, _IOLBF, BUFSIZ) == 0;
    (void)lineBuffered;
    static Instance cut, whole;
    static const std::string clean = cleanGlueState();
    static const std::vector<std::size_t> asked;
    const auto loadClean = [](Instance& instance) {
        FUZZ_CHECK(instance.load(reinterpret_cast<const uint8_t*>(clean.data()), clean.size(), asked));
        return true;
    };
    static const bool started = loadClean(cut) && loadClean(whole);
    (void)started;
    if (size == 0) return 0;
    const std::size_t count = std::min<std::size_t>(data[0] % 8, size - 1);
    std::vector<std::size_t> lengths;
    for (std::size_t i = 0; i < count; ++i) lengths.push_back(std::size_t(data[1 + i]) + 1);
    const uint8_t* stream = data + 1 + count;
    const std::size_t streamSize = size - 1 - count;

    const bool cutLoaded = cut.load(stream, streamSize, lengths);
    const bool wholeLoaded = whole.load(stream, streamSize, asked);
    FUZZ_CHECK(cutLoaded == wholeLoaded);
    const std::string saved = whole.save();
    FUZZ_CHECK(cut.save() == saved);

    // what was saved loads back to itself
    FUZZ_CHECK(whole.load(reinterpret_cast<const uint8_t*>(saved.data()), saved.size(), asked));
    FUZZ_CHECK(whole.save() == saved);

    // Both end clean, as they began. An input then frees what it allocated, so the fuzzer does not
    // take the states an input leaves behind for a leak and run it again to find out.
    loadClean(cut);
    loadClean(whole);
    return 0;
}

}  // namespace tolvane::fuzz
