// Host program symbols on POSIX systems: the program's own dynamic symbols (a program exports
// them when linked for it, as the test hosts are).
#include <dlfcn.h>

#include "platform/host_symbol.hpp"

namespace tolvane {

void* hostProgramSymbol(const char* name) {
    void* const program = dlopen(nullptr, RTLD_NOW | RTLD_NOLOAD);
    if (program == nullptr) return nullptr;
    void* const symbol = dlsym(program, name);
    dlclose(program);
    return symbol;
}

}  // namespace tolvane
