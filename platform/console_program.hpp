#pragma once
// What a command-line program needs from the system to handle text beyond ASCII: its arguments
// as UTF-8 and a console that shows UTF-8. (Windows hands main() its arguments in the local code
// page, which loses every character outside it, and its console shows that code page.)
#include <string>
#include <vector>

namespace tolvane {

// The arguments after the program's name, as UTF-8; argc/argv are main()'s. Main thread.
std::vector<std::string> programArguments(int argc, char** argv);

// While one lives, text written to the console is read as UTF-8; the console's own setting
// comes back when it goes. Output sent to a file or a pipe is UTF-8 either way. Main thread.
class Utf8ConsoleOutput {
public:
    Utf8ConsoleOutput();
    ~Utf8ConsoleOutput();
    Utf8ConsoleOutput(const Utf8ConsoleOutput&) = delete;
    Utf8ConsoleOutput& operator=(const Utf8ConsoleOutput&) = delete;

private:
    unsigned previous_ = 0;  // the code page to restore; 0: nothing to restore
};

}  // namespace tolvane
