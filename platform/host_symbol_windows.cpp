// Host program symbols on Windows: the exports of the program's own module.
#include "platform/windows_api.hpp"

#include "platform/host_symbol.hpp"

namespace tolvane {

void* hostProgramSymbol(const char* name) {
    const HMODULE program = GetModuleHandleW(nullptr);
    if (program == nullptr) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(program, name));
}

}  // namespace tolvane
