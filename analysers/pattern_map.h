#pragma once
// lib
#include "analysers/pattern_scanner.h"
#include "core/page_buffer.h"
#include "core/study_file.h"
#include "sectionmap/section_map.h"

// Std
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarvis {

// One entry of the pattern map: a displayed run (Code 1..7), a gap (Code 0)
// or the end entry (Start = file length, Last = INT32_MAX, Code 77).
// Its fields are set where it is made (no default values), so that a map of
// millions of entries is written once, not cleared first.
struct TShowEntry {
    std::int32_t Start;
    std::int32_t Last;  // inclusive
    std::uint8_t Code;
    std::uint16_t Y;
    friend bool operator==(const TShowEntry& a, const TShowEntry& b) {
        return a.Start == b.Start && a.Last == b.Last && a.Code == b.Code;  // Y is layout, not content
    }
};
using TArrayShow = std::vector<TShowEntry, UninitAllocator<TShowEntry>>;

// What the window shows of one kind.
struct KindFilter {
    bool Shown = true;
    std::int32_t MinimumLength = MinimumRunLength;
    std::uint8_t Code = 1;
    friend bool operator==(const KindFilter&, const KindFilter&) = default;
};
using KindFilters = std::array<KindFilter, 3>;  // kinds 1, 2, 3

// The displayed runs with gaps between them, then the end entry; Y is left at 0.
TArrayShow BuildShow(const TArrayTotal& arrayTotal, std::int32_t n, const KindFilters& filters);
// The same into show, whose memory is used again: no fresh pages for a map
// of millions of entries.
void BuildShow(TArrayShow& show, const TArrayTotal& arrayTotal, std::int32_t n, const KindFilters& filters);

// Rows on the proportional bar of height B for a file of n bytes.
void LayoutShow(TArrayShow& arrayShow, std::int32_t n, int B);

// Lays the map over the section map: runs take their codes, gaps keep what the
// map had, equal neighbours join. CurrentSection becomes 0.
void TransferShow(const TArrayShow& arrayShow, SectionMap& map);

// The map BuildShow gives, kept as which runs it shows: a change of a
// filter shows or hides only the runs whose length lies between the old and
// the new minimum, and an entry is made when it is read. A track bar moved
// over a large image so costs the runs it touches, not the millions of
// entries of the map; the entries read are those BuildShow makes, exactly.
// Reads fill a small cache, so it is for one thread.
class PatternMap {
public:
    PatternMap() = default;
    // The runs of a scan (ascending Start, no two alike) of a file of n bytes.
    void Reset(TArrayTotal runs, std::int32_t n, const KindFilters& filters);
    // Releases the runs and the map; the filters stay.
    void Clear();

    const TArrayTotal& Runs() const { return runs_; }
    std::int32_t FileLength() const { return n_; }
    const KindFilters& Filters() const { return filters_; }
    void SetFilters(const KindFilters& filters);

    // Entries, the end entry counted; 0 before a Reset.
    std::int32_t EntryCount() const;
    // Entry i (0 <= i < EntryCount()) with Y left at 0.
    TShowEntry Entry(std::int32_t i) const;
    // The entries starting before byte `position`.
    std::int32_t EntriesBefore(std::int64_t position) const;
    // Every entry, as BuildShow makes them.
    TArrayShow Entries() const;

private:
    static constexpr std::int32_t BlockRuns = 64;  // the runs of one word of shown_
    bool Displayed(const TTotalEntry& t) const;
    void Rebuild();
    void Toggle(std::int32_t run, bool show);
    std::int32_t PrevShown(std::int64_t run) const;  // the last shown run <= run; -1: none
    std::int32_t NextShown(std::int64_t run) const;  // the first shown run >= run; -1: none
    bool GapBefore(std::int32_t previous, std::int32_t run) const;
    TShowEntry GapEntry(std::int32_t previous, std::int32_t run) const;
    TShowEntry RunEntry(std::int32_t run) const;
    // The entries the shown runs before `run` in its block own.
    std::int32_t EntriesInBlockBefore(std::int32_t run) const;
    void UpdatePrefix() const;
    void DecodeInto(std::size_t block, std::vector<TShowEntry>& out) const;
    std::int32_t TailEntries() const;
    TShowEntry TailEntry(std::int32_t j) const;
    const std::vector<TShowEntry>& Decoded(std::size_t block) const;

    TArrayTotal runs_;
    std::int32_t n_ = 0;
    KindFilters filters_{};
    // Run indices of kinds 1..3, each kind's by ascending length, then index.
    std::vector<std::int32_t, UninitAllocator<std::int32_t>> byLength_;
    std::array<std::size_t, 4> kindBegin_{};
    std::vector<std::uint64_t> shown_;    // bit i: run i is shown
    std::vector<std::uint64_t> summary_;  // bit w: word w of shown_ has a shown run
    // Per block: its shown runs and the gaps before them, a gap owned by
    // the run after it.
    std::vector<std::uint8_t> blockEntries_;
    std::int64_t shownCount_ = 0;
    mutable std::vector<std::int32_t> prefix_;  // entries before each block; one past the last
    mutable bool prefixValid_ = false;
    struct CacheSlot {
        std::size_t block = SIZE_MAX;
        std::vector<TShowEntry> entries;
    };
    mutable std::array<CacheSlot, 16> cache_;
    mutable std::size_t lastBlock_ = 0;
    bool reset_ = false;
};

// The bar rows of a pattern map on a bar of height B, as LayoutShow lays
// them out, found from the first entry of each row: a few hundred lookups
// instead of a walk over every entry. Reads keep a hint, so it is for one thread.
class ShowRows {
public:
    ShowRows() = default;
    ShowRows(const PatternMap& map, int B);
    std::uint16_t Y(std::int32_t entry) const;

private:
    std::uint16_t RawRow(std::int32_t entry) const;

    const PatternMap* map_ = nullptr;
    std::int32_t count_ = 0;
    double scale_ = 0;
    int firstRow_ = 9;
    std::vector<std::int32_t> firstEntry_;  // [r - firstRow_]: the first entry on row r or below
    bool direct_ = false;                   // a degenerate bar: each row from its entry's start
    mutable std::size_t lastRow_ = 0;       // [r]: the row of the entry asked for last
};

}  // namespace tarvis
