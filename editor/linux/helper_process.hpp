#pragma once
// The web-view helper as a child process of the host: started with posix_spawn, spoken to over
// a socketpair (close-on-exec, MSG_NOSIGNAL, never blocking the editor thread), ended with a
// "quit" frame, a time-limited wait and SIGKILL when it does not go.
#include <string>
#include <sys/types.h>
#include <vector>

#include "editor/linux/helper_frames.hpp"

namespace tolvane {

class HelperProcess {
public:
    HelperProcess() = default;
    // Stops the helper. Editor thread.
    ~HelperProcess();
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    // Starts `program` with `arguments` and "--fd 3 --parent-pid PID"; the channel is fd 3 in the
    // child. False when the channel or the process could not be made. Editor thread.
    bool start(const std::string& program, const std::vector<std::string>& arguments);

    // Queues a frame and writes what the socket takes now. Editor thread.
    void send(char kind, std::string_view payload);
    // Writes queued bytes and reads every complete frame that has arrived. False once the
    // helper has gone (end of stream, error or exit). Editor thread.
    bool pump(std::vector<Frame>& frames);

    // Sends "quit", waits up to `waitMs` for the exit, then kills; reaps the process. Editor thread.
    void stop(int waitMs = 300);

    // Editor thread.
    bool running() const { return pid_ > 0 && !gone_; }
    pid_t pid() const { return pid_; }

private:
    void flush();
    void markGone();

    pid_t pid_ = -1;
    int socket_ = -1;
    bool gone_ = false;
    std::string outgoing_;
    FrameReader reader_;
};

}  // namespace tolvane
