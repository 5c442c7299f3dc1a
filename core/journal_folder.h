#pragma once
// The journal's folder: its records, one file each, the counter that numbers
// them and a lock file for each run that writes there. A record is synced,
// and its name in the folder, before the range it covers is written.

// lib
#include "core/file_lock.h"
#include "core/journal_record.h"
// Std
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace tarvis {

// $XDG_STATE_HOME/tarvis, or ~/.local/state/tarvis when that is unset or not
// an absolute path.
std::string DefaultJournalFolder();

// The path with every symbolic link and "." or ".." resolved; the path itself
// when it cannot be resolved.
std::string CanonicalPath(const std::string& path);

// A record left behind by a run that is gone.
struct OrphanRecord {
    std::string Name;  // file name inside the journal folder
    JournalEntry Entry;
};

// The records of one study file whose runs are gone, newest first, with the
// file's lock held (when the file is there) until the group is dropped.
struct OrphanGroup {
    FileLock Lock;
    // Where the file was found, whatever path its records name; empty when
    // it was not found, and each record is sought at its own path.
    std::string Path;
    std::vector<OrphanRecord> Records;
};

class PosixFile;

class Journal {
public:
    explicit Journal(std::string folder = DefaultJournalFolder());
    // This run's spare files go with it.
    ~Journal();
    Journal(Journal&& other) noexcept;
    Journal& operator=(Journal&& other) noexcept;
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    const std::string& Folder() const { return folder_; }

    // Makes the folder (0700, synced in its parent) or checks the one there.
    // Throws Refusal when it is a symbolic link, not a folder, not the user's
    // or writable by others; IoError when it cannot be made.
    void CheckFolder() const;

    // Writes a record of the original bytes and of what the cycle writes
    // over them (and, when it covers earlier unrestored cycles, what they
    // wrote) under the next number of the counter in one pass, syncs it and
    // the folder, and returns its file name; sets the entry's sequence and
    // owner. Throws IoError or Refusal; nothing of a failed record stays.
    std::string Write(JournalEntry& entry, std::span<const std::uint8_t> original,
                      const std::vector<Stretch>& written, const std::vector<Stretch>& before);

    // Removes a record once its range is safe (one of this run's own stays
    // as a spare file, spoilt, for the next); a record that cannot be removed
    // is found again by the next run as already original.
    void Retire(const std::string& name);

    // Records whose run is gone, grouped by study file (by the file's
    // identity, whatever path each record names), newest first. With a path,
    // only those of the file there: found by its identity, or by the path
    // where no file is there or a record of the previous layout cannot tell
    // its file system. Records not owned by the user, writable by others or
    // with more than one name are ignored; torn ones of the user's removed.
    std::vector<OrphanGroup> FindOrphans(const std::string* path = nullptr);

    // The whole record, checked; empty (and the record removed) when torn.
    std::optional<JournalRecord> Load(const std::string& name);

private:
    std::vector<std::string>& OwnSpares();
    void RemoveOwnSpares() noexcept;
    PosixFile TakeSpare(std::string& name);

    std::string folder_;
    // Files of records this run retired, rewritten for its next ones; the
    // names of the records it wrote and has not retired yet.
    int sparesPid_ = 0;
    std::vector<std::string> spares_;
    std::set<std::string> own_;
};

}  // namespace tarvis
