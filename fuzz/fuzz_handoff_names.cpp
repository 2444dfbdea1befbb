// Random names into the handoff file-name and sound-id rules.
#include <cstddef>
#include <cstdint>
#include <string>

#include "editor/handoff_inbox.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string name(reinterpret_cast<const char*>(data), size);
    const std::string id = tolvane::handoffIdOfFileName(name);
    if (!id.empty()) {
        FUZZ_CHECK(tolvane::isHandoffId(id));
        FUZZ_CHECK(name.compare(0, id.size(), id) == 0);
        FUZZ_CHECK(name.size() > id.size() && (name[id.size()] == '.' || name[id.size()] == '-'));
        FUZZ_CHECK(id.size() <= 60);
    }
    if (tolvane::isHandoffId(name)) FUZZ_CHECK(tolvane::handoffIdOfFileName(name + ".json") == name);
    (void)tolvane::handoffTimeStamp(name);
    tolvane::SoundData sound;
    // no folder of that name exists: only the id rules run, and nothing may be read
    FUZZ_CHECK(!tolvane::readHandoffSound("/nonexistent-handoff-folder", name, sound));
    return 0;
}
