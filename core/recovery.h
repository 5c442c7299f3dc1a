#pragma once
// Recovery after a killed run: each record judged against the file on disk,
// block by block, and the user asked what to do with what is found.

// lib
#include "core/journal_folder.h"
#include "core/journal_record.h"
// Std
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace tarvis {

// What a record found after a killed run says about the file now.
enum class RecoveryState {
    StillCorrupted,   // parts hold the program's bytes, the rest the originals
    AlreadyOriginal,  // the whole range holds the original bytes
    Differs,          // parts hold bytes neither the user's nor the program's
    Replaced,         // another file, not a regular file, or another length
    Missing,          // no file at the path
};

// The range judged block by block (blocks of kRecoveryBlock bytes at file
// offsets that are multiples of it; the first and last may be shorter).
struct RangeAssessment {
    RecoveryState State = RecoveryState::Missing;
    // Offsets into the file and lengths of the runs of blocks of each kind.
    std::vector<std::pair<std::int64_t, std::int64_t>> Ours;    // the program's bytes, whole or torn
    std::vector<std::pair<std::int64_t, std::int64_t>> Others;  // anything else
};
inline constexpr std::int64_t kRecoveryBlock = 4096;

// Judges bytes now at record.Entry.Offset against the record.
RangeAssessment AssessBytes(const JournalRecord& record, std::span<const std::uint8_t> now);

// The questions recovery asks, and the answer Enter gives to each.
enum class RecoveryQuestion {
    PutBack,     // parts hold the program's bytes: put the originals back? (Yes)
    OtherBytes,  // parts hold other bytes: write the originals over them too? (No)
    Replaced,    // another file is at the path: write the originals into it? (No)
    Missing,     // the file is gone: forget the originals? (No)
    OtherDisk,   // another disk is mounted where the file's was: forget them? (No, they wait)
};
enum class RecoveryAnswer { Yes, No, Cancel };
RecoveryAnswer DefaultAnswer(RecoveryQuestion question);

using RecoveryAsker = std::function<RecoveryAnswer(RecoveryQuestion, const JournalEntry&)>;

// Works through the records of killed runs (of the file at path only, when
// given), one record at a time, newest first for each file, asking ask what
// to do with each. A Cancel leaves that file's records for later. Returns
// false when something was cancelled. Throws Refusal or IoError, leaving the
// record at hand in place.
bool RecoverInterruptedCycles(Journal& journal, const RecoveryAsker& ask, const std::string* path = nullptr);

}  // namespace tarvis
