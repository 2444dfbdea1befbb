// tolvane-webview: the editor page in WebKitGTK, in a process of its own so that a host never
// loads GTK 3 (hosts built on GTK 2 would crash). Started by the editor with its channel on a
// descriptor; ends when the editor says "quit", when the channel closes, when the parent
// window goes or when the process that started it dies.
#include <X11/Xlib.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <gtk/gtk.h>
#include <memory>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "helper_channel.hpp"
#include "helper_window.hpp"

namespace {

using namespace tolvane;
using namespace tolvane::webview;

struct Arguments {
    int fd = -1;
    long parentPid = 0;
    unsigned long parent = 0;
    int width = 1240, height = 860;
    std::string title = "Tolvane";
};

bool readArguments(int argc, char** argv, Arguments& arguments) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const char* value = argv[i + 1];
        if (name == "--fd") arguments.fd = std::atoi(value);
        else if (name == "--parent-pid") arguments.parentPid = std::atol(value);
        else if (name == "--parent") arguments.parent = std::strtoul(value, nullptr, 0);
        else if (name == "--width") arguments.width = std::atoi(value);
        else if (name == "--height") arguments.height = std::atoi(value);
        else if (name == "--title") arguments.title = value;
        else if (name != "--scale") return false;  // the page zooms itself to the window
    }
    return arguments.fd >= 0;
}

// The parent window can vanish at any time: its errors are expected, the rest goes to GDK.
XErrorHandler gdkErrorHandler = nullptr;
int xError(Display* display, XErrorEvent* error) {
    if (error->error_code == BadWindow || error->error_code == BadDrawable) return 0;
    return gdkErrorHandler != nullptr ? gdkErrorHandler(display, error) : 0;
}

std::vector<pid_t> childProcesses() {
    std::vector<pid_t> children;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return children;
    const pid_t self = getpid();
    while (dirent* entry = readdir(proc)) {
        const pid_t pid = std::atoi(entry->d_name);
        if (pid <= 0) continue;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
        std::FILE* file = std::fopen(path, "re");
        if (file == nullptr) continue;
        char line[512] = {};
        const bool read = std::fgets(line, sizeof line, file) != nullptr;
        std::fclose(file);
        const char* close = read ? std::strrchr(line, ')') : nullptr;
        int parent = 0;
        if (close != nullptr && std::sscanf(close + 1, " %*c %d", &parent) == 1 && parent == self)
            children.push_back(pid);
    }
    closedir(proc);
    return children;
}

// WebKit's own processes normally leave with the view; any left are asked, then made, to go.
void endChildProcesses() {
    std::vector<pid_t> children = childProcesses();
    for (pid_t child : children) kill(child, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (!children.empty() && std::chrono::steady_clock::now() < deadline) {
        for (std::size_t i = 0; i < children.size();) {
            const pid_t result = waitpid(children[i], nullptr, WNOHANG);
            if (result == children[i] || (result < 0 && errno == ECHILD)) children.erase(children.begin() + i);
            else ++i;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (pid_t child : children) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    Arguments arguments;
    if (!readArguments(argc, argv, arguments)) {
        std::fprintf(stderr, "usage: tolvane-webview --fd N [--parent XID] [--parent-pid PID] [--width W] "
                             "[--height H] [--title T]\n");
        return 2;
    }
    // the channel must not reach WebKit's own child processes
    fcntl(arguments.fd, F_SETFD, FD_CLOEXEC);
    // leave with the process that started us (this fires when its starting thread ends)
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (arguments.parentPid != 0 && getppid() != arguments.parentPid) return 1;
    std::signal(SIGPIPE, SIG_IGN);

    Probe probe;
    probe.mark("start");
    g_set_prgname("tolvane-webview");
    gdk_set_allowed_backends("x11");
    int gtkArgc = 1;
    if (!gtk_init_check(&gtkArgc, &argv)) {
        std::fprintf(stderr, "tolvane-webview: no X display\n");
        return 1;
    }
    gdkErrorHandler = XSetErrorHandler(&xError);
    probe.mark("gtk-ready");

    WindowOptions options;
    options.parent = arguments.parent;
    options.width = arguments.width;
    options.height = arguments.height;
    options.title = arguments.title;
    auto window = std::make_unique<HelperWindow>(options, probe);
    HelperChannel channel(
        arguments.fd,
        [&window](const Frame& frame) {
            switch (frame.kind) {
            case frame::NAVIGATE: window->navigate(frame.payload); break;
            case frame::SCRIPT: window->evaluate(frame.payload); break;
            case frame::DRAG: window->drag(frame.payload); break;
            case frame::QUIT: quitHelper(); break;
            case frame::SIZE: {
                int width = 0, height = 0;
                if (std::sscanf(frame.payload.c_str(), "%d %d", &width, &height) == 2) window->resize(width, height);
                break;
            }
            default: break;
            }
        },
        [] { quitHelper(); });
    window->setChannel(&channel);

    gtk_main();
    probe.mark("quit");
    window->setChannel(nullptr);
    window.reset();
    endChildProcesses();
    return 0;
}
