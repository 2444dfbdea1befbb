// Command-line programs on Windows: the arguments are read again from the UTF-16 command line,
// and the console is switched to UTF-8 while the program writes to it.
#include "platform/windows_api.hpp"
#include <shellapi.h>

#include "platform/console_program.hpp"
#include "platform/utf16_windows.hpp"

namespace tolvane {

std::vector<std::string> programArguments(int argc, char** argv) {
    std::vector<std::string> arguments;
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        // no UTF-16 reading: the code page's text is still better than nothing
        for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
        return arguments;
    }
    for (int i = 1; i < count; ++i) arguments.push_back(toUtf8(wide[i]));
    LocalFree(wide);
    return arguments;
}

Utf8ConsoleOutput::Utf8ConsoleOutput() {
    const UINT current = GetConsoleOutputCP();  // 0 when the process has no console
    if (current != 0 && current != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) previous_ = current;
}

Utf8ConsoleOutput::~Utf8ConsoleOutput() {
    if (previous_ != 0) SetConsoleOutputCP(previous_);
}

}  // namespace tolvane
