// lib
#include "core/recovery.h"
#include "core/io_error.h"
#include "core/posix_file.h"
// Std
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
// POSIX
#include <fcntl.h>
#include <sys/stat.h>

namespace tarvis {

// --- Judging a range

RangeAssessment AssessBytes(const JournalRecord& record, std::span<const std::uint8_t> now) {
    RangeAssessment a;
    const std::int64_t first = record.Entry.Offset;
    const std::int64_t end = first + record.Entry.Length;
    const bool hasBefore = !record.Before.empty();
    const auto add = [](auto& runs, std::int64_t from, std::int64_t to) {
        if (!runs.empty() && runs.back().first + runs.back().second == from)
            runs.back().second += to - from;
        else
            runs.emplace_back(from, to - from);
    };
    for (std::int64_t from = first; from < end;) {
        const std::int64_t to = std::min(end, (from / kRecoveryBlock + 1) * kRecoveryBlock);
        const auto i0 = static_cast<std::size_t>(from - first);
        const auto n = static_cast<std::size_t>(to - from);
        const std::uint8_t* d = now.data() + i0;
        const std::uint8_t* o = record.Original.data() + i0;
        const std::uint8_t* w = record.Written.data() + i0;
        const std::uint8_t* b = hasBefore ? record.Before.data() + i0 : o;
        if (std::memcmp(d, o, n) != 0) {
            // Each byte is the user's, the one this program wrote, or the one
            // it found there: writes torn anywhere, its own or recovery's,
            // leave nothing else.
            bool ours = std::memcmp(d, w, n) == 0;
            for (std::size_t i = 0; !ours && i < n; ++i) {
                if (d[i] != o[i] && d[i] != w[i] && d[i] != b[i]) break;
                if (i + 1 == n) ours = true;
            }
            add(ours ? a.Ours : a.Others, from, to);
        }
        from = to;
    }
    a.State = !a.Others.empty() ? RecoveryState::Differs
              : !a.Ours.empty() ? RecoveryState::StillCorrupted
                                : RecoveryState::AlreadyOriginal;
    return a;
}

// --- Asking and putting back

RecoveryAnswer DefaultAnswer(RecoveryQuestion question) {
    return question == RecoveryQuestion::PutBack ? RecoveryAnswer::Yes : RecoveryAnswer::No;
}

namespace {

enum class Outcome { Settled, Kept, Cancelled };

// The user answered about the file as it was assessed; one put in its place
// while the question was open is not the one they agreed to change.
void RequireStillAtPath(const PosixFile& file, const std::string& path) {
    struct stat now {};
    const struct stat held = file.Stat();
    if (::stat(path.c_str(), &now) != 0 || now.st_ino != held.st_ino || now.st_dev != held.st_dev)
        throw Refusal(
            "Файл заменён другой программой, пока шёл вопрос о нём. Исходные байты в него не записаны.");
}

void PutBack(const PosixFile& file, const std::string& path, const JournalRecord& record,
             const std::vector<std::pair<std::int64_t, std::int64_t>>& parts) {
    RequireStillAtPath(file, path);
    for (const auto& [from, count] : parts)
        file.WriteAt(record.Original.data() + (from - record.Entry.Offset), static_cast<std::size_t>(count),
                     from);
    file.SyncData();
}

// The record judged against the file reached through path.
Outcome RecoverRecord(const JournalRecord& record, const std::string& path, const RecoveryAsker& ask) {
    const JournalEntry& e = record.Entry;
    int error = 0;
    std::optional<PosixFile> file = PosixFile::TryOpen(path, O_RDWR | O_NONBLOCK, error);
    bool present = false, elsewhere = false;
    if (file && S_ISREG(file->Stat().st_mode)) {
        const FileIdentity here = FileIdentity::Of(*file);
        present = here.SameFileAndSize(e.File);
        // Another disk mounted where the file's was: the file is not here,
        // whatever lies at its path, and its record waits for its disk.
        elsewhere = !here.SameFileSystem(e.File);
    }
    if ((!file && (error == ENOENT || error == ENOTDIR)) || elsewhere) {
        switch (ask(elsewhere ? RecoveryQuestion::OtherDisk : RecoveryQuestion::Missing, e)) {
            case RecoveryAnswer::Yes:
                return Outcome::Settled;
            case RecoveryAnswer::No:
                return Outcome::Kept;
            case RecoveryAnswer::Cancel:
                return Outcome::Cancelled;
        }
    }
    if (!present) {
        switch (ask(RecoveryQuestion::Replaced, e)) {
            case RecoveryAnswer::Yes:
                break;
            case RecoveryAnswer::No:
                return Outcome::Settled;
            case RecoveryAnswer::Cancel:
                return Outcome::Cancelled;
        }
        if (!file) file = PosixFile::Open(path, O_RDWR | O_NONBLOCK);
        const struct stat st = file->Stat();
        if (!S_ISREG(st.st_mode)) throw IoError(IoError::AccessDenied);
        if (st.st_size < e.Offset + e.Length)
            throw Refusal("Файл короче изменённого участка. Исходные байты в него не записаны.");
        PutBack(*file, path, record, {{e.Offset, e.Length}});
        return Outcome::Settled;
    }

    std::vector<std::uint8_t> now(static_cast<std::size_t>(e.Length));
    file->ReadExactlyAt(now.data(), now.size(), e.Offset);
    const RangeAssessment a = AssessBytes(record, now);
    if (!a.Ours.empty()) {
        switch (ask(RecoveryQuestion::PutBack, e)) {
            case RecoveryAnswer::Yes:
                PutBack(*file, path, record, a.Ours);
                break;
            case RecoveryAnswer::No:
                return Outcome::Settled;  // the user keeps the file as it is
            case RecoveryAnswer::Cancel:
                return Outcome::Cancelled;
        }
    }
    if (!a.Others.empty()) {
        switch (ask(RecoveryQuestion::OtherBytes, e)) {
            case RecoveryAnswer::Yes:
                PutBack(*file, path, record, a.Others);
                break;
            case RecoveryAnswer::No:
                break;
            case RecoveryAnswer::Cancel:
                return Outcome::Cancelled;
        }
    }
    file->Close();
    return Outcome::Settled;
}

}  // namespace

bool RecoverInterruptedCycles(Journal& journal, const RecoveryAsker& ask, const std::string* path) {
    bool complete = true;
    for (OrphanGroup& group : journal.FindOrphans(path)) {
        for (const OrphanRecord& orphan : group.Records) {
            std::optional<JournalRecord> record = journal.Load(orphan.Name);
            if (!record) continue;
            const Outcome outcome =
                RecoverRecord(*record, group.Path.empty() ? record->Entry.Path : group.Path, ask);
            if (outcome == Outcome::Settled) journal.Retire(orphan.Name);
            if (outcome == Outcome::Cancelled) {
                // The older records of the file only make sense after this one.
                complete = false;
                break;
            }
        }
    }
    return complete;
}

}  // namespace tarvis
