#pragma once
// Runs tolvane-headless as a child process and talks to it line by line.
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tolvane::testing {

// One call of a page handler as the editor evaluated it; `text` decoded from Base64 except for
// "patch", which the page receives as it is.
struct PageCall {
    std::string name;
    std::string text;
};

struct Reply {
    std::vector<std::string> lines;  // everything printed before the status line
    std::string status;              // "ok" or "error ..."
    std::vector<PageCall> calls() const;
    std::vector<PageCall> callsNamed(const std::string& name) const;
};

class HeadlessProcess {
public:
    // Starts the binary with the arguments and these environment variables set. Test thread.
    HeadlessProcess(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment);
    // Sends quit and waits for the child. Test thread.
    ~HeadlessProcess();
    // Sends one command and reads up to its status line. Test thread.
    Reply command(const std::string& line);

private:
    int pid_ = -1;
    std::FILE* in_ = nullptr;   // the child's standard input
    std::FILE* out_ = nullptr;  // the child's standard output
};

// Decodes one evaluated script into a page call; false for other scripts. Any thread.
bool parsePageCall(const std::string& script, PageCall& call);

// A private folder tree for one test: data, home, temporary and Documents folders.
class HeadlessHome {
public:
    HeadlessHome();
    ~HeadlessHome();
    std::map<std::string, std::string> environment() const;
    std::filesystem::path root, data, home, temporary, documents;
};

}  // namespace tolvane::testing
