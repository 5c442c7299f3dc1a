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

// Recovery reads a record and the range a piece at a time, each piece whole
// blocks, so that a range of any length takes a few MiB.
constexpr std::int64_t kRecoveryPiece = std::int64_t{1024} * kRecoveryBlock;

using Runs = std::vector<std::pair<std::int64_t, std::int64_t>>;

void PutBack(const PosixFile& file, const std::string& path, const RecordReader& record, const Runs& parts) {
    RequireStillAtPath(file, path);
    std::vector<std::uint8_t> original;
    for (const auto& [from, count] : parts) {
        for (std::int64_t at = from; at < from + count;) {
            const std::int64_t n = std::min(from + count - at, kRecoveryPiece);
            original.resize(static_cast<std::size_t>(n));
            record.ReadOriginal(at, original);
            file.WriteAt(original.data(), original.size(), at);
            at += n;
        }
    }
    file.SyncData();
}

// The range judged piece by piece, as AssessBytes judges it whole.
RangeAssessment AssessFile(const PosixFile& file, RecordReader& record) {
    const JournalEntry& e = record.Entry();
    RangeAssessment whole;
    JournalRecord piece;
    std::vector<std::uint8_t> now;
    const auto join = [](Runs& into, const Runs& runs) {
        for (const auto& run : runs) {
            if (!into.empty() && into.back().first + into.back().second == run.first)
                into.back().second += run.second;
            else
                into.push_back(run);
        }
    };
    for (std::int64_t from = e.Offset; from < e.Offset + e.Length;) {
        const std::int64_t to = std::min(e.Offset + e.Length, (from / kRecoveryPiece + 1) * kRecoveryPiece);
        const auto n = static_cast<std::size_t>(to - from);
        piece.Entry.Offset = from;
        piece.Entry.Length = to - from;
        piece.Original.resize(n);
        piece.Written.resize(n);
        piece.Before.resize(record.HasBefore() ? n : 0);
        now.resize(n);
        record.ReadOriginal(from, piece.Original);
        record.ReadWritten(from, piece.Original, piece.Written, piece.Before);
        file.ReadExactlyAt(now.data(), n, from);
        const RangeAssessment a = AssessBytes(piece, now);
        join(whole.Ours, a.Ours);
        join(whole.Others, a.Others);
        from = to;
    }
    whole.State = !whole.Others.empty() ? RecoveryState::Differs
                  : !whole.Ours.empty() ? RecoveryState::StillCorrupted
                                        : RecoveryState::AlreadyOriginal;
    return whole;
}

// The record judged against the file reached through path.
Outcome RecoverRecord(RecordReader& record, const std::string& path, const RecoveryAsker& ask) {
    const JournalEntry& e = record.Entry();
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

    const RangeAssessment a = AssessFile(*file, record);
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
            std::optional<RecordReader> record = journal.OpenReader(orphan.Name);
            if (!record) continue;
            const Outcome outcome =
                RecoverRecord(*record, group.Path.empty() ? record->Entry().Path : group.Path, ask);
            record.reset();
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
