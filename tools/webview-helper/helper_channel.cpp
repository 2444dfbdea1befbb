/*
 * Carries frames over a socket inside the GLib main loop. Readable data goes through the frame
 * reader to onFrame_; a hang-up, a bad frame or a failed write ends in closed(), which reports
 * only once. The object owns the descriptor, and GLib holds a bare pointer to it while the watch
 * lives.
 */
#include "helper_channel.hpp"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tolvane::webview {

HelperChannel::HelperChannel(int fd, std::function<void(const Frame&)> onFrame, std::function<void()> onClosed)
    : fd_(fd), onFrame_(std::move(onFrame)), onClosed_(std::move(onClosed)) {
    channel_ = g_io_channel_unix_new(fd_);
    watch_ = g_io_add_watch(channel_, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), &readable, this);
}

HelperChannel::~HelperChannel() {
    // Zero once readable() has ended the watch; GLib has then dropped the source itself.
    if (watch_ != 0) g_source_remove(watch_);
    if (channel_ != nullptr) g_io_channel_unref(channel_);
    close(fd_);
}

gboolean HelperChannel::readable(GIOChannel*, GIOCondition, gpointer self) {
    auto* channel = static_cast<HelperChannel*>(self);
    if (channel->readAvailable()) return TRUE;
    channel->watch_ = 0;
    channel->closed();
    return FALSE;
}

// Reads until the socket is empty, which is the only true result; false ends the watch.
bool HelperChannel::readAvailable() {
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            frames_.clear();
            if (!reader_.feed(buffer, static_cast<std::size_t>(n), frames_)) return false;
            for (const Frame& frame : frames_) {
                onFrame_(frame);
                // A handler may have closed the channel, for instance through a failed send().
                if (!open_) return false;
            }
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        }
    }
}

void HelperChannel::send(char kind, std::string_view payload) {
    if (!open_) return;
    std::string bytes;
    appendFrame(bytes, kind, payload);
    std::size_t written = 0;
    while (written < bytes.size()) {
        // The socket may take only part of the bytes; MSG_NOSIGNAL turns a SIGPIPE into an error
        // result.
        const ssize_t n = ::send(fd_, bytes.data() + written, bytes.size() - written, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A full socket blocks the caller here, in waits of up to 100 ms.
            pollfd waiting{fd_, POLLOUT, 0};
            poll(&waiting, 1, 100);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            closed();
            return;
        }
    }
}

void HelperChannel::closed() {
    if (!open_) return;
    // Cleared first, so a send() from onClosed_ does nothing.
    open_ = false;
    onClosed_();
}

}  // namespace tolvane::webview
