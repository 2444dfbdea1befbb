#pragma once
// An exclusive lock shared by every process of the user on a lock file, for a read-modify-write
// of another file: two editors in two hosts (or two processes of one host) take turns.

#include <cstdint>
#include <string>

namespace tolvane {

class FileLock {
public:
    // Opens (or creates) the lock file at the UTF-8 path and waits until this process holds it.
    // When the file cannot be opened (a folder that cannot be written, say) nothing is held and
    // locked() is false. Any non-audio thread.
    explicit FileLock(const std::string& utf8Path);
    // Lets the lock go. The thread that took it.
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    // Whether the lock is held. Any thread.
    bool locked() const { return locked_; }

private:
    intptr_t handle_ = -1;  // the descriptor, or the Windows handle
    bool locked_ = false;
};

}  // namespace tolvane
