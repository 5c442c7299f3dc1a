#pragma once
// The journal's folder: its records, the counter that numbers them and a
// lock file for each run that writes there. A record is synced before the
// range it covers is written.
//
// A run writes its records into files of its own ("spare-<run>-<n>") that it
// keeps, open and of the record's size, from one cycle to the next, so that
// a record's sync has its data to write and nothing else: no name, no size,
// no block. Each such file has an empty companion ("tag-<run>-<n>") that
// takes the record's number as its name ("<number>.rec") while the record
// is live, so the folder lists the live records by number; the name is never
// synced. A dead run's record is found in its file whether the name reached
// the disk or not, and one whose name was given to another user, opened to
// others or linked elsewhere is left alone.

// lib
#include "core/file_lock.h"
#include "core/journal_record.h"
#include "core/posix_file.h"
// Std
#include <cstdint>
#include <map>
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
    // The same record, checked whole but read piece by piece.
    std::optional<RecordReader> OpenReader(const std::string& name);

    // The record of that name as it stands, checked, whoever's it is; nothing
    // is removed.
    std::optional<JournalRecord> Read(const std::string& name) const;

private:
    // A file of this run's for its records, and its companion name.
    struct Slot {
        std::string Name;  // "spare-<run>-<n>"
        std::string Tag;   // "tag-<run>-<n>" while idle
        PosixFile File;
        std::uint64_t Inode = 0;
        std::int64_t Size = 0;
    };

    // The file a record's bytes are in: the one of this name, or this run's
    // file behind a live record's name.
    std::optional<PosixFile> OpenRecord(const std::string& name) const;
    void ForgetParentsFiles();
    void RemoveOwnSpares() noexcept;
    void RemoveSlot(Slot& slot) noexcept;
    Slot TakeSlot();
    std::uint64_t NextSequence();
    std::string PathOf(const std::string& name) const { return folder_ + "/" + name; }

    std::string folder_;
    // Files of records this run retired, rewritten for its next ones; those
    // of the records it wrote and has not retired yet, by record name.
    int pid_ = 0;
    std::vector<Slot> spares_;
    std::map<std::string, Slot> own_;
    // The counter, kept open; the highest number this run has seen.
    PosixFile counter_;
    std::uint64_t counterInode_ = 0;
    std::uint64_t lastSequence_ = 0;
    // The names of dead runs' records found by FindOrphans in their files.
    std::map<std::string, std::string> orphanTags_;
};

}  // namespace tarvis
