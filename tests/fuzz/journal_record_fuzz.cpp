// Any bytes as a journal record: a record the decoder accepts encodes back to
// exactly those bytes, and recovery's judgement of any disk content sorts
// every changed block of the range into one kind, whole blocks only.

// lib
#include "core/journal.h"
#include "fuzz_input.h"
// Std
#include <cstdint>
#include <optional>
#include <vector>

using namespace tarvis;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const std::optional<JournalEntry> entry = DecodeRecordEntry(bytes);
    const std::optional<JournalRecord> record = DecodeRecord(bytes);
    if (!record) return 0;
    TARVIS_FUZZ_CHECK(entry.has_value());
    TARVIS_FUZZ_CHECK(entry->Offset == record->Entry.Offset && entry->Length == record->Entry.Length);
    const std::vector<std::uint8_t> again = EncodeRecord(*record);
    TARVIS_FUZZ_CHECK(again.size() == size && std::equal(again.begin(), again.end(), data));

    // The disk: the written bytes with every byte that equals the input's
    // byte at the same place replaced by something else.
    const JournalRecord& r = *record;
    std::vector<std::uint8_t> now = r.Written;
    for (std::size_t i = 0; i < now.size(); ++i)
        if (data[i % size] & 1) now[i] = static_cast<std::uint8_t>(data[(i * 7) % size] ^ r.Original[i]);
    const RangeAssessment a = AssessBytes(r, now);
    const std::int64_t first = r.Entry.Offset, end = first + r.Entry.Length;
    std::int64_t covered = 0;
    for (const auto* runs : {&a.Ours, &a.Others})
        for (const auto& [from, count] : *runs) {
            TARVIS_FUZZ_CHECK(count > 0 && from >= first && from + count <= end);
            TARVIS_FUZZ_CHECK(from == first || from % kRecoveryBlock == 0);
            TARVIS_FUZZ_CHECK(from + count == end || (from + count) % kRecoveryBlock == 0);
            covered += count;
        }
    TARVIS_FUZZ_CHECK(covered <= r.Entry.Length);
    TARVIS_FUZZ_CHECK((a.State == RecoveryState::AlreadyOriginal) == (covered == 0));
    TARVIS_FUZZ_CHECK((a.State == RecoveryState::Differs) == !a.Others.empty());
    // Bytes all the user's or all the program's are never anything else.
    TARVIS_FUZZ_CHECK(AssessBytes(r, r.Original).State == RecoveryState::AlreadyOriginal);
    TARVIS_FUZZ_CHECK(AssessBytes(r, r.Written).Others.empty());
    return 0;
}
