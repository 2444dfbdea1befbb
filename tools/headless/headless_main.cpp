// tolvane-headless: drives one plug-in and, with --editor, its editor through text lines on
// standard input; see PROTOCOL.md next to this file.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "headless_session.hpp"

namespace {

int usage() {
    std::fprintf(stderr, "usage: tolvane-headless [--editor] [--rate HZ] [--block N]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    tolvane::headless::SessionOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--editor") {
            options.editor = true;
        } else if (argument == "--rate" && i + 1 < argc) {
            options.rate = std::strtod(argv[++i], nullptr);
            if (!(options.rate >= 1000.0 && options.rate <= 768000.0)) return usage();
        } else if (argument == "--block" && i + 1 < argc) {
            const long block = std::strtol(argv[++i], nullptr, 10);
            if (block < 1 || block > 8192) return usage();
            options.block = static_cast<uint32_t>(block);
        } else {
            return usage();
        }
    }
    std::ios::sync_with_stdio(false);
    tolvane::headless::Session session(options, std::cout);
    std::string line;
    while (std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        if (!session.handle(line)) break;
    }
    return 0;
}
