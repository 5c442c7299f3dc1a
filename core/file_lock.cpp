// lib
#include "core/file_lock.h"
#include "core/posix_file.h"
// Std
#include <cerrno>
#include <cstdint>
#include <map>
#include <utility>
// POSIX
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvis {

struct FileLock::Entry {
    PosixFile file;
    std::pair<std::uint64_t, std::uint64_t> key;
    ~Entry();
};

namespace {
struct LockTableState {
    pid_t pid = 0;
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::weak_ptr<FileLock::Entry>> entries;
};
// Never destroyed: a lock held by a static object is let go after it.
LockTableState& LockTable() {
    static auto* table = new LockTableState;
    // A forked process shares its parent's flocks; it must take its own.
    if (table->pid != ::getpid()) {
        table->entries.clear();
        table->pid = ::getpid();
    }
    return *table;
}
}  // namespace

FileLock::Entry::~Entry() {
    auto& entries = LockTable().entries;
    if (auto it = entries.find(key); it != entries.end() && it->second.expired()) entries.erase(it);
}

FileLock FileLock::Take(PosixFile&& file) {
    FileLock lock;
    const struct stat st = file.Stat();
    const std::pair<std::uint64_t, std::uint64_t> key{st.st_dev, st.st_ino};
    auto& entries = LockTable().entries;
    if (auto shared = entries[key].lock()) {
        lock.entry_ = std::move(shared);
        lock.status_ = Held;
        return lock;
    }
    int rc;
    do {
        rc = ::flock(file.fd(), LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        lock.status_ = errno == EWOULDBLOCK ? Busy : Unavailable;
        return lock;
    }
    auto entry = std::make_shared<Entry>();
    entry->file = std::move(file);
    entry->key = key;
    entries[key] = entry;
    lock.entry_ = std::move(entry);
    lock.status_ = Held;
    return lock;
}

}  // namespace tarvis
