#include "editor/linux/helper_process.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace tolvane {
namespace {

constexpr int CHILD_FD = 3;
constexpr std::size_t READ_CHUNK = 64 * 1024;

}  // namespace

HelperProcess::~HelperProcess() { stop(); }

bool HelperProcess::start(const std::string& program, const std::vector<std::string>& arguments) {
    stop();
    int pair[2];
    // both ends close-on-exec: only the dup2 below hands one end to the helper
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;

    std::vector<std::string> words;
    words.push_back(program);
    words.insert(words.end(), arguments.begin(), arguments.end());
    words.insert(words.end(), {"--fd", std::to_string(CHILD_FD), "--parent-pid", std::to_string(getpid())});
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pair[1], CHILD_FD);  // dup2 clears close-on-exec
    // no other descriptor of the host reaches the helper
    posix_spawn_file_actions_addclosefrom_np(&actions, CHILD_FD + 1);
    // the helper must not inherit a host's blocked or ignored signals
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t child = -1;
    const int result = posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(pair[1]);
    if (result != 0) {
        close(pair[0]);
        return false;
    }
    fcntl(pair[0], F_SETFL, fcntl(pair[0], F_GETFL) | O_NONBLOCK);
    pid_ = child;
    socket_ = pair[0];
    gone_ = false;
    outgoing_.clear();
    reader_ = FrameReader();
    return true;
}

void HelperProcess::send(char kind, std::string_view payload) {
    if (!running()) return;
    appendFrame(outgoing_, kind, payload);
    flush();
}

void HelperProcess::flush() {
    std::size_t written = 0;
    while (written < outgoing_.size()) {
        const ssize_t n = ::send(socket_, outgoing_.data() + written, outgoing_.size() - written,
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) markGone();
            break;
        }
    }
    outgoing_.erase(0, written);
}

bool HelperProcess::pump(std::vector<Frame>& frames) {
    // a helper that has gone is reaped as soon as it has exited: no zombie waits for the close
    if (gone_ && pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = -1;
    if (!running()) return false;
    flush();
    char buffer[READ_CHUNK];
    while (running()) {
        const ssize_t n = ::recv(socket_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            if (!reader_.feed(buffer, static_cast<std::size_t>(n), frames)) markGone();
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) markGone();
            break;
        }
    }
    if (running() && waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;  // reaped here: stop() must not wait for it again
        markGone();
    }
    return running();
}

void HelperProcess::markGone() {
    gone_ = true;
    outgoing_.clear();
}

void HelperProcess::stop(int waitMs) {
    if (socket_ >= 0 && !gone_) {
        outgoing_.clear();
        appendFrame(outgoing_, frame::QUIT, {});
        flush();
    }
    if (pid_ > 0) {
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
        bool reaped = false;
        while (!reaped) {
            const pid_t result = waitpid(pid_, nullptr, WNOHANG);
            if (result == pid_ || (result < 0 && errno == ECHILD)) reaped = true;
            else if (Clock::now() >= deadline) break;
            else std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (!reaped) {
            kill(pid_, SIGKILL);
            while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }
    if (socket_ >= 0) close(socket_);
    socket_ = -1;
    pid_ = -1;
    gone_ = true;
    outgoing_.clear();
}

}  // namespace tolvane
