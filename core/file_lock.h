#pragma once
// Std
#include <memory>

namespace tarvis {

class PosixFile;

// A lock on one study file, held by an flock on an open descriptor of the file
// itself, so that it follows the file through hard links and other mounts and
// cannot be removed. Handles to one file in one process share one flock
// (looked up by device and inode), so a run never locks itself out.
class FileLock {
public:
    enum Status { Held, Busy, Unavailable };
    FileLock() = default;
    // Takes over the descriptor when the lock is not held in this process yet.
    static FileLock Take(PosixFile&& file);

    Status status() const { return status_; }
    bool held() const { return status_ == Held; }

    struct Entry;

private:
    std::shared_ptr<Entry> entry_;
    Status status_ = Unavailable;
};

}  // namespace tarvis
