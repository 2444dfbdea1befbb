// A stand-in for tolvane-webview in the channel tests: speaks the frame protocol on its --fd.
// --mode echo        answers each script frame with a posted frame of the same text; quits on "quit"
// --mode fds         first posts the list of its open descriptors, then behaves as echo
// --mode crash       dies (abort) at the first script frame
// --mode stubborn    ignores "quit" and SIGTERM
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "editor/linux/helper_frames.hpp"

namespace {

void sendFrame(int fd, char kind, const std::string& payload) {
    std::string bytes;
    tolvane::appendFrame(bytes, kind, payload);
    for (std::size_t written = 0; written < bytes.size();) {
        const ssize_t n = send(fd, bytes.data() + written, bytes.size() - written, MSG_NOSIGNAL);
        if (n <= 0) std::exit(3);
        written += static_cast<std::size_t>(n);
    }
}

std::string openDescriptors() {
    std::string list;
    DIR* dir = opendir("/proc/self/fd");
    const int own = dirfd(dir);
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == own) continue;
        list += std::string(list.empty() ? "" : " ") + entry->d_name;
    }
    closedir(dir);
    return list;
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode = "echo";
    int fd = -1;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--mode") == 0) mode = argv[i + 1];
        if (std::strcmp(argv[i], "--fd") == 0) fd = std::atoi(argv[i + 1]);
    }
    if (fd < 0) return 2;
    if (mode == "stubborn") std::signal(SIGTERM, SIG_IGN);
    if (mode == "fds") sendFrame(fd, tolvane::frame::POSTED, openDescriptors());
    tolvane::FrameReader reader;
    std::vector<tolvane::Frame> frames;
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) return mode == "stubborn" ? (pause(), 0) : 0;
        frames.clear();
        reader.feed(buffer, static_cast<std::size_t>(n), frames);
        for (const tolvane::Frame& frame : frames) {
            if (frame.kind == tolvane::frame::QUIT && mode != "stubborn") return 0;
            if (frame.kind != tolvane::frame::SCRIPT) continue;
            if (mode == "crash") std::abort();
            sendFrame(fd, tolvane::frame::POSTED, frame.payload);
        }
    }
}
