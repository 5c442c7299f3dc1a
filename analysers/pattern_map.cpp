// lib
#include "analysers/pattern_map.h"
#include "core/page_buffer.h"
#include "sectionmap/bar_layout.h"

// Std
#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>
#include <limits>

namespace tarvis {

TArrayShow BuildShow(const TArrayTotal& arrayTotal, std::int32_t n, const KindFilters& filters) {
    TArrayShow show;
    BuildShow(show, arrayTotal, n, filters);
    return show;
}

// The walk of the rule, with what it comes to for hidden runs taken as read:
// a hidden run only ever ends or widens the gap before the next displayed
// run (runs share at most two bytes at their ends, so no gap it opens stays),
// except the leading gap, which a hidden run at byte 0 ends at its own Last.
// So after the first displayed run the map grows by a gap when bytes lie
// before a displayed run, and by the run; both are written at once and
// kept or not by the count, so that the random mix of shown and hidden runs
// of a large image costs no mispredicted branches.
void BuildShow(TArrayShow& show, const TArrayTotal& arrayTotal, std::int32_t n, const KindFilters& filters) {
    // Per kind (index 1..3): the least length shown (none for a hidden kind) and the code.
    constexpr std::int64_t Never = std::numeric_limits<std::int64_t>::max();
    std::int64_t minimum[4] = {Never, Never, Never, Never};
    std::uint8_t code[4] = {0, 0, 0, 0};
    for (std::size_t k = 0; k < 3; ++k) {
        minimum[k + 1] = filters[k].Shown ? filters[k].MinimumLength : Never;
        code[k + 1] = filters[k].Code;
    }
    const auto kindOf = [](const TTotalEntry& t) { return t.Kind <= 3 ? t.Kind : 0; };
    const auto displayed = [&](const TTotalEntry& t) {
        return std::int64_t{t.Last} - t.Start + 1 >= minimum[kindOf(t)];
    };

    // At most a gap and a run per run, the leading gap, the closing gap and the end entry.
    const std::size_t bound = arrayTotal.size() * 2 + 3;
    const bool fresh = show.capacity() < bound;
    show.resize(bound);
    if (fresh) AdviseHugePages(show.data(), bound * sizeof(TShowEntry));
    TShowEntry* out = show.data();
    std::size_t count = 0;
    std::size_t next = 0;
    if (arrayTotal.empty()) {
        out[count++] = {0, n - 1, 0, 0};
    } else if (arrayTotal[0].Start != 0) {
        out[count++] = {0, arrayTotal[0].Start - 1, 0, 0};
    } else {
        // A hidden run at byte 0 still ends the leading gap at its own Last.
        const TTotalEntry& first = arrayTotal[0];
        out[count++] = {0, first.Last, displayed(first) ? code[kindOf(first)] : std::uint8_t{0}, 0};
        next = 1;
    }

    std::int64_t lastEnd = out[0].Last;
    if (out[0].Code == 0) {
        // The leading gap reaches to the first displayed run.
        for (; next < arrayTotal.size(); ++next) {
            const TTotalEntry t = arrayTotal[next];
            if (!displayed(t)) continue;
            if (t.Start > lastEnd + 1) out[0].Last = t.Start - 1;
            out[count++] = {t.Start, t.Last, code[kindOf(t)], 0};
            lastEnd = t.Last;
            ++next;
            break;
        }
    }
    if (out[count - 1].Code != 0) {
        for (; next < arrayTotal.size(); ++next) {
            const TTotalEntry t = arrayTotal[next];
            const std::size_t kind = kindOf(t);
            // 1 or 0 from the sign bits, so that the compiler makes no branch of them.
            const std::uint64_t shown =
                ~static_cast<std::uint64_t>(std::int64_t{t.Last} - t.Start + 1 - minimum[kind]) >> 63;
            const std::uint64_t gap = shown & (static_cast<std::uint64_t>(lastEnd + 1 - t.Start) >> 63);
            out[count] = {static_cast<std::int32_t>(lastEnd + 1), t.Start - 1, 0, 0};
            count += gap;
            out[count] = {t.Start, t.Last, code[kind], 0};
            count += shown;
            lastEnd += (std::int64_t{t.Last} - lastEnd) & -static_cast<std::int64_t>(shown);
        }
    }

    TShowEntry& p = out[count - 1];
    if (p.Last < n - 1) {
        if (p.Code == 0)
            p.Last = n - 1;
        else
            out[count++] = {p.Last + 1, n - 1, 0, 0};
    }
    out[count++] = {n, std::numeric_limits<std::int32_t>::max(), EndCode, 0};
    show.resize(count);
}

void LayoutShow(TArrayShow& arrayShow, std::int32_t n, int B) {
    LayoutBarRows(arrayShow, n, B);
}

void TransferShow(const TArrayShow& arrayShow, SectionMap& map) {
    const DiagramEntries& old = map.Diagram;
    TDiagram v;
    v.reserve(arrayShow.size() + old.size());
    auto pointer = old.begin();
    for (std::size_t i = 0; i + 1 < arrayShow.size(); ++i) {
        const TShowEntry& s = arrayShow[i];
        if (s.Code != 0) {
            v.push_back({s.Start, s.Code});
            continue;
        }
        while (pointer != old.end() && pointer->Start <= s.Start) ++pointer;
        v.push_back({s.Start, pointer == old.begin() ? std::uint8_t{0} : std::prev(pointer)->Code});
        // Old boundaries strictly inside the gap keep their codes.
        const std::int32_t nextStart = arrayShow[i + 1].Start;
        while (pointer != old.end() && pointer->Start <= nextStart - 1) {
            v.push_back(*pointer);
            ++pointer;
        }
    }
    if (!arrayShow.empty()) v.push_back({arrayShow.back().Start, EndCode});

    // Everything is read from the old map before it is replaced.
    TDiagram fresh = CoalesceSections(v);
    map.Replace(std::move(fresh));
    map.CurrentSection = 0;
}

namespace {

constexpr std::int64_t Never = std::numeric_limits<std::int64_t>::max();

std::int64_t LengthOf(const TTotalEntry& t) {
    return std::int64_t{t.Last} - t.Start + 1;
}

// The least length a kind's filter shows; Never for a hidden kind.
std::int64_t LeastShown(const KindFilter& f) {
    return f.Shown ? f.MinimumLength : Never;
}

}  // namespace

void PatternMap::Reset(TArrayTotal runs, std::int32_t n, const KindFilters& filters) {
    runs_ = std::move(runs);
    n_ = n;
    filters_ = filters;

    // Counted by kind and length, lengths from Cap - 1 up in one bucket
    // sorted afterwards: such long runs are few.
    constexpr std::int64_t Cap = 4096;
    std::vector<std::int32_t> counts(3 * Cap + 1, 0);
    const auto key = [](const TTotalEntry& t) {
        return (t.Kind - 1) * Cap + std::clamp<std::int64_t>(LengthOf(t), 0, Cap - 1);
    };
    for (const TTotalEntry& t : runs_)
        if (t.Kind >= 1 && t.Kind <= 3) ++counts[static_cast<std::size_t>(key(t)) + 1];
    for (std::size_t k = 1; k < counts.size(); ++k) counts[k] += counts[k - 1];
    for (std::size_t k = 0; k < 4; ++k) kindBegin_[k] = static_cast<std::size_t>(counts[k * Cap]);
    // Every element is written below; a fresh large index goes on huge pages.
    const auto sorted = static_cast<std::size_t>(counts.back());
    const bool fresh = byLength_.capacity() < sorted;
    byLength_.resize(sorted);
    if (fresh) AdviseHugePages(byLength_.data(), sorted * sizeof(std::int32_t));
    for (std::size_t i = 0; i < runs_.size(); ++i) {
        const TTotalEntry& t = runs_[i];
        if (t.Kind >= 1 && t.Kind <= 3)
            byLength_[static_cast<std::size_t>(counts[static_cast<std::size_t>(key(t))]++)] =
                static_cast<std::int32_t>(i);
    }
    for (std::size_t k = 0; k < 3; ++k) {
        const auto begin = byLength_.begin() + static_cast<std::ptrdiff_t>(kindBegin_[k + 1]);
        const auto longFrom = std::partition_point(
            byLength_.begin() + static_cast<std::ptrdiff_t>(kindBegin_[k]), begin,
            [this](std::int32_t i) { return LengthOf(runs_[static_cast<std::size_t>(i)]) < Cap - 1; });
        std::sort(longFrom, begin, [this](std::int32_t a, std::int32_t b) {
            const std::int64_t la = LengthOf(runs_[static_cast<std::size_t>(a)]),
                               lb = LengthOf(runs_[static_cast<std::size_t>(b)]);
            return la != lb ? la < lb : a < b;
        });
    }

    const std::size_t words = (runs_.size() + BlockRuns - 1) / BlockRuns;
    shown_.assign(words, 0);
    summary_.assign((words + 63) / 64, 0);
    blockEntries_.assign(words, 0);
    prefix_.clear();
    reset_ = true;
    Rebuild();
}

void PatternMap::Clear() {
    const KindFilters filters = filters_;
    *this = PatternMap();
    filters_ = filters;
}

bool PatternMap::Displayed(const TTotalEntry& t) const {
    if (t.Kind < 1 || t.Kind > 3) return false;
    return LengthOf(t) >= LeastShown(filters_[t.Kind - 1u]);
}

// One pass, as BuildShow walks: a shown run owns itself and the gap before
// it, which lies there when the run starts past the last shown run's end.
void PatternMap::Rebuild() {
    std::int64_t least[4] = {Never, Never, Never, Never};
    for (std::size_t k = 0; k < 3; ++k) least[k + 1] = LeastShown(filters_[k]);
    std::fill(shown_.begin(), shown_.end(), 0);
    std::fill(summary_.begin(), summary_.end(), 0);
    std::fill(blockEntries_.begin(), blockEntries_.end(), 0);
    std::int64_t lastEnd = -1;
    std::int64_t count = 0;
    for (std::size_t w = 0; w < shown_.size(); ++w) {
        std::uint64_t bits = 0;
        unsigned entries = 0;
        const std::size_t end = std::min(runs_.size(), (w + 1) * BlockRuns);
        for (std::size_t i = w * BlockRuns; i < end; ++i) {
            const TTotalEntry t = runs_[i];
            const std::size_t kind = t.Kind <= 3 ? t.Kind : 0;
            // 1 or 0 from the sign bits, so that the random mix of shown and
            // hidden runs of a large image costs no mispredicted branches.
            const std::uint64_t shown = ~static_cast<std::uint64_t>(LengthOf(t) - least[kind]) >> 63;
            const std::uint64_t gap = shown & (static_cast<std::uint64_t>(lastEnd + 1 - t.Start) >> 63);
            bits |= shown << (i - w * BlockRuns);
            entries += static_cast<unsigned>(shown + gap);
            lastEnd += (std::int64_t{t.Last} - lastEnd) & -static_cast<std::int64_t>(shown);
            count += static_cast<std::int64_t>(shown);
        }
        shown_[w] = bits;
        blockEntries_[w] = static_cast<std::uint8_t>(entries);
    }
    for (std::size_t w = 0; w < shown_.size(); ++w)
        if (shown_[w]) summary_[w / 64] |= std::uint64_t{1} << (w % 64);
    shownCount_ = count;
    prefixValid_ = false;
    for (CacheSlot& slot : cache_) slot.block = SIZE_MAX;
}

void PatternMap::SetFilters(const KindFilters& filters) {
    // Per kind, the runs between the old and the new least length shown
    // change sides, all one way.
    struct Change {
        std::size_t begin, end;
        bool show;
    };
    std::array<Change, 3> changes{};
    std::size_t touched = 0;
    for (std::size_t k = 0; k < 3; ++k) {
        const std::int64_t before = LeastShown(filters_[k]), after = LeastShown(filters[k]);
        changes[k] = {0, 0, false};
        if (before == after) continue;
        const std::int64_t low = std::min(before, after), high = std::max(before, after);
        const auto first = byLength_.begin() + static_cast<std::ptrdiff_t>(kindBegin_[k]);
        const auto last = byLength_.begin() + static_cast<std::ptrdiff_t>(kindBegin_[k + 1]);
        const auto shorter = [this](std::int64_t length) {
            return [this, length](std::int32_t i) {
                return LengthOf(runs_[static_cast<std::size_t>(i)]) < length;
            };
        };
        const auto from = std::partition_point(first, last, shorter(low));
        const auto to = high == Never ? last : std::partition_point(from, last, shorter(high));
        changes[k] = {static_cast<std::size_t>(from - byLength_.begin()),
                      static_cast<std::size_t>(to - byLength_.begin()), after < before};
        touched += changes[k].end - changes[k].begin;
    }
    filters_ = filters;
    if (!reset_) return;
    // Past a few runs in eight, the walk over all of them is the cheaper.
    if (touched > runs_.size() / 8) {
        Rebuild();
        return;
    }
    // The runs a change touches lie far apart in memory; each one's is asked
    // for a few toggles ahead, so that the waits for memory overlap.
    constexpr std::size_t Ahead = 16;
    for (const Change& c : changes)
        for (std::size_t i = c.begin; i < c.end; ++i) {
            if (i + Ahead < c.end) __builtin_prefetch(&runs_[static_cast<std::size_t>(byLength_[i + Ahead])]);
            Toggle(byLength_[i], c.show);
        }
    prefixValid_ = false;
    for (CacheSlot& slot : cache_) slot.block = SIZE_MAX;
}

bool PatternMap::GapBefore(std::int32_t previous, std::int32_t run) const {
    const std::int64_t end = previous < 0 ? -1 : runs_[static_cast<std::size_t>(previous)].Last;
    return runs_[static_cast<std::size_t>(run)].Start > end + 1;
}

void PatternMap::Toggle(std::int32_t run, bool show) {
    const std::int32_t previous = PrevShown(std::int64_t{run} - 1);
    const std::int32_t next = NextShown(std::int64_t{run} + 1);
    const auto add = [this](std::int32_t r, int delta) {
        std::uint8_t& e = blockEntries_[static_cast<std::size_t>(r) / BlockRuns];
        e = static_cast<std::uint8_t>(e + delta);
    };
    const int sign = show ? 1 : -1;
    add(run, sign * (1 + int{GapBefore(previous, run)}));
    if (next >= 0) add(next, sign * (int{GapBefore(run, next)} - int{GapBefore(previous, next)}));
    const std::size_t w = static_cast<std::size_t>(run) / BlockRuns;
    const std::uint64_t bit = std::uint64_t{1} << (static_cast<std::size_t>(run) % BlockRuns);
    if (show)
        shown_[w] |= bit;
    else
        shown_[w] &= ~bit;
    const std::uint64_t summaryBit = std::uint64_t{1} << (w % 64);
    if (shown_[w])
        summary_[w / 64] |= summaryBit;
    else
        summary_[w / 64] &= ~summaryBit;
    shownCount_ += sign;
}

std::int32_t PatternMap::PrevShown(std::int64_t run) const {
    if (run < 0 || runs_.empty()) return -1;
    run = std::min<std::int64_t>(run, static_cast<std::int64_t>(runs_.size()) - 1);
    auto w = static_cast<std::size_t>(run) / BlockRuns;
    const std::uint64_t bits =
        shown_[w] & (~std::uint64_t{0} >> (63 - static_cast<unsigned>(run % BlockRuns)));
    if (bits)
        return static_cast<std::int32_t>(w * BlockRuns + 63 - static_cast<unsigned>(std::countl_zero(bits)));
    if (w == 0) return -1;
    --w;
    std::size_t s = w / 64;
    std::uint64_t words = summary_[s] & (~std::uint64_t{0} >> (63 - w % 64));
    while (!words) {
        if (s == 0) return -1;
        words = summary_[--s];
    }
    w = s * 64 + 63 - static_cast<unsigned>(std::countl_zero(words));
    return static_cast<std::int32_t>(w * BlockRuns + 63 - static_cast<unsigned>(std::countl_zero(shown_[w])));
}

std::int32_t PatternMap::NextShown(std::int64_t run) const {
    if (run < 0) run = 0;
    if (run >= static_cast<std::int64_t>(runs_.size())) return -1;
    auto w = static_cast<std::size_t>(run) / BlockRuns;
    const std::uint64_t bits = shown_[w] & (~std::uint64_t{0} << (run % BlockRuns));
    if (bits) return static_cast<std::int32_t>(w * BlockRuns + static_cast<unsigned>(std::countr_zero(bits)));
    ++w;
    if (w >= shown_.size()) return -1;
    std::size_t s = w / 64;
    std::uint64_t words = summary_[s] & (~std::uint64_t{0} << (w % 64));
    while (!words) {
        if (++s >= summary_.size()) return -1;
        words = summary_[s];
    }
    w = s * 64 + static_cast<unsigned>(std::countr_zero(words));
    return static_cast<std::int32_t>(w * BlockRuns + static_cast<unsigned>(std::countr_zero(shown_[w])));
}

TShowEntry PatternMap::GapEntry(std::int32_t previous, std::int32_t run) const {
    const TTotalEntry& t = runs_[static_cast<std::size_t>(run)];
    if (previous >= 0) return {runs_[static_cast<std::size_t>(previous)].Last + 1, t.Start - 1, 0, 0};
    // A hidden run at byte 0 still ends the leading gap at its own Last.
    const std::int32_t last = runs_[0].Start == 0 ? std::max(runs_[0].Last, t.Start - 1) : t.Start - 1;
    return {0, last, 0, 0};
}

TShowEntry PatternMap::RunEntry(std::int32_t run) const {
    const TTotalEntry& t = runs_[static_cast<std::size_t>(run)];
    return {t.Start, t.Last, filters_[t.Kind - 1u].Code, 0};
}

void PatternMap::UpdatePrefix() const {
    prefix_.resize(blockEntries_.size() + 1);
    std::int32_t sum = 0;
    for (std::size_t b = 0; b < blockEntries_.size(); ++b) {
        prefix_[b] = sum;
        sum += blockEntries_[b];
    }
    prefix_.back() = sum;
    prefixValid_ = true;
}

std::int32_t PatternMap::TailEntries() const {
    if (shownCount_ == 0) return 2;
    const std::int32_t last = PrevShown(static_cast<std::int64_t>(runs_.size()) - 1);
    return runs_[static_cast<std::size_t>(last)].Last < n_ - 1 ? 2 : 1;
}

TShowEntry PatternMap::TailEntry(std::int32_t j) const {
    if (j + 1 < TailEntries()) {
        if (shownCount_ == 0) return {0, n_ - 1, 0, 0};
        const std::int32_t last = PrevShown(static_cast<std::int64_t>(runs_.size()) - 1);
        return {runs_[static_cast<std::size_t>(last)].Last + 1, n_ - 1, 0, 0};
    }
    return {n_, std::numeric_limits<std::int32_t>::max(), EndCode, 0};
}

std::int32_t PatternMap::EntryCount() const {
    if (!reset_) return 0;
    if (!prefixValid_) UpdatePrefix();
    return prefix_.back() + TailEntries();
}

void PatternMap::DecodeInto(std::size_t block, std::vector<TShowEntry>& out) const {
    std::int32_t previous = PrevShown(static_cast<std::int64_t>(block) * BlockRuns - 1);
    for (std::uint64_t bits = shown_[block]; bits; bits &= bits - 1) {
        const auto run =
            static_cast<std::int32_t>(block * BlockRuns + static_cast<unsigned>(std::countr_zero(bits)));
        if (GapBefore(previous, run)) out.push_back(GapEntry(previous, run));
        out.push_back(RunEntry(run));
        previous = run;
    }
}

const std::vector<TShowEntry>& PatternMap::Decoded(std::size_t block) const {
    CacheSlot& slot = cache_[block % cache_.size()];
    if (slot.block != block) {
        slot.entries.clear();
        DecodeInto(block, slot.entries);
        slot.block = block;
    }
    return slot.entries;
}

TShowEntry PatternMap::Entry(std::int32_t i) const {
    if (!prefixValid_) UpdatePrefix();
    const std::int32_t blocksTotal = prefix_.back();
    if (i >= blocksTotal) return TailEntry(i - blocksTotal);
    // The block holding entry i: the last whose first entry is at or before it.
    std::size_t block = lastBlock_;
    if (block + 1 >= prefix_.size() || prefix_[block] > i || prefix_[block + 1] <= i)
        block =
            static_cast<std::size_t>(std::upper_bound(prefix_.begin(), prefix_.end(), i) - prefix_.begin()) -
            1;
    lastBlock_ = block;
    return Decoded(block)[static_cast<std::size_t>(i - prefix_[block])];
}

std::int32_t PatternMap::EntriesInBlockBefore(std::int32_t run) const {
    const std::size_t block = static_cast<std::size_t>(run) / BlockRuns;
    if (block >= shown_.size()) return 0;
    std::uint64_t bits =
        shown_[block] & ((std::uint64_t{1} << (static_cast<std::size_t>(run) % BlockRuns)) - 1);
    std::int32_t count = 0;
    std::int32_t previous = PrevShown(static_cast<std::int64_t>(block) * BlockRuns - 1);
    for (; bits; bits &= bits - 1) {
        const auto r =
            static_cast<std::int32_t>(block * BlockRuns + static_cast<unsigned>(std::countr_zero(bits)));
        count += 1 + int{GapBefore(previous, r)};
        previous = r;
    }
    return count;
}

std::int32_t PatternMap::EntriesBefore(std::int64_t position) const {
    if (!reset_ || position <= 0) return 0;
    if (!prefixValid_) UpdatePrefix();
    // Runs from the first one starting at or past position own nothing
    // before it, but the gap before the next shown one may start earlier.
    const auto first = static_cast<std::int32_t>(
        std::partition_point(runs_.begin(), runs_.end(),
                             [position](const TTotalEntry& t) { return t.Start < position; }) -
        runs_.begin());
    std::int32_t count = prefix_[static_cast<std::size_t>(first) / BlockRuns] + EntriesInBlockBefore(first);
    const std::int32_t next = NextShown(first);
    if (next >= 0) {
        const std::int32_t previous = PrevShown(std::int64_t{first} - 1);
        if (GapBefore(previous, next) && GapEntry(previous, next).Start < position) ++count;
        return count;
    }
    const std::int32_t tail = TailEntries();
    for (std::int32_t j = 0; j < tail; ++j)
        if (TailEntry(j).Start < position) ++count;
    return count;
}

TArrayShow PatternMap::Entries() const {
    TArrayShow show;
    const std::int32_t count = EntryCount();
    show.reserve(static_cast<std::size_t>(count));
    std::vector<TShowEntry> block;
    for (std::size_t b = 0; b < shown_.size(); ++b) {
        if (!blockEntries_[b]) continue;
        block.clear();
        DecodeInto(b, block);
        show.insert(show.end(), block.begin(), block.end());
    }
    if (reset_)
        for (std::int32_t j = 0; j < TailEntries(); ++j) show.push_back(TailEntry(j));
    return show;
}

ShowRows::ShowRows(const PatternMap& map, int B) : map_(&map), count_(map.EntryCount()) {
    const std::int32_t n = map.FileLength();
    scale_ = static_cast<double>(n) / static_cast<double>(B - 1);
    if (count_ == 0) return;
    // Rows past 16 bits wrap, as LayoutShow stores them; such a bar goes entry by entry.
    direct_ = n <= 0 || B < 2 || !std::isfinite(scale_) || scale_ <= 0 || B + 8 > 0xFFFF;
    if (direct_) return;
    const int lastRow = BarRow(n, scale_);
    const int rows = lastRow - firstRow_ + 1;
    firstEntry_.resize(static_cast<std::size_t>(rows));
    for (int r = firstRow_; r <= lastRow; ++r)
        firstEntry_[static_cast<std::size_t>(r - firstRow_)] =
            map.EntriesBefore(FirstStartOfRow(r, n, scale_));
}

std::uint16_t ShowRows::RawRow(std::int32_t entry) const {
    if (direct_) return entry == 0 ? std::uint16_t{9} : BarRow(map_->Entry(entry).Start, scale_);
    // The views read the rows of neighbouring entries in turn: the row found
    // last is tried first.
    const std::size_t rows = firstEntry_.size();
    std::size_t r = lastRow_;
    if (r >= rows || firstEntry_[r] > entry || (r + 1 < rows && firstEntry_[r + 1] <= entry))
        r = static_cast<std::size_t>(std::upper_bound(firstEntry_.begin(), firstEntry_.end(), entry) -
                                     firstEntry_.begin()) -
            1;
    lastRow_ = r;
    return static_cast<std::uint16_t>(firstRow_ + static_cast<int>(r));
}

// A boundary on the row of the one before pushes that one up by a row.
std::uint16_t ShowRows::Y(std::int32_t entry) const {
    const std::uint16_t row = RawRow(entry);
    if (entry + 1 >= count_) return row;
    bool crowded = false;
    if (direct_) {
        crowded = RawRow(entry + 1) <= row;
    } else {
        const int nextRow = row - firstRow_ + 1;
        const auto next = static_cast<std::size_t>(nextRow);
        crowded = entry + 1 < (next < firstEntry_.size() ? firstEntry_[next] : count_);
    }
    return crowded ? static_cast<std::uint16_t>(row - 1) : row;
}

}  // namespace tarvis
