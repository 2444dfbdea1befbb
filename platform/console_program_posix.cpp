// Command-line programs on POSIX systems: arguments and terminals carry UTF-8 as they are.
#include "platform/console_program.hpp"

namespace tolvane {

std::vector<std::string> programArguments(int argc, char** argv) {
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

Utf8ConsoleOutput::Utf8ConsoleOutput() = default;

Utf8ConsoleOutput::~Utf8ConsoleOutput() = default;

}  // namespace tolvane
