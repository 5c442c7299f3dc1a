// lib
#include "sectionmap/section_map.h"

// Std
#include <algorithm>
#include <utility>

namespace tarvis {

void SpliceEntries(TDiagram& diagram, std::size_t first, std::size_t removed,
                   std::span<const TDiagramEntry> entries) {
    // One move of the entries behind, and none when the count stays.
    const auto at = diagram.begin() + static_cast<std::ptrdiff_t>(first);
    const std::size_t common = std::min(removed, entries.size());
    std::copy_n(entries.begin(), common, at);
    if (removed > common)
        diagram.erase(at + static_cast<std::ptrdiff_t>(common), at + static_cast<std::ptrdiff_t>(removed));
    else if (entries.size() > common)
        diagram.insert(at + static_cast<std::ptrdiff_t>(common),
                       entries.begin() + static_cast<std::ptrdiff_t>(common), entries.end());
}

namespace {

// DiffMaps over anything that reads as a TDiagram does, by iterators alone.
template <class After>
MapSplice DiffOf(const TDiagram& before, const After& after) {
    const std::size_t shorter = std::min(before.size(), after.size());
    std::size_t head = 0;
    auto b = before.begin();
    auto a = after.begin();
    while (head < shorter && *b == *a) {
        ++head;
        ++b;
        ++a;
    }
    std::size_t tail = 0;
    auto rb = before.end();
    auto ra = after.end();
    while (tail < shorter - head && *--rb == *--ra) ++tail;
    return {head, before.size() - head - tail, after.size() - head - tail};
}

}  // namespace

MapSplice DiffMaps(const TDiagram& before, const TDiagram& after) {
    return DiffOf(before, after);
}

MapSplice DiffMaps(const TDiagram& before, const DiagramEntries& after) {
    return DiffOf(before, after);
}

TDiagram ReplacedEntries(const TDiagram& before, const MapSplice& change) {
    const auto from = before.begin() + static_cast<std::ptrdiff_t>(change.First);
    return TDiagram(from, from + static_cast<std::ptrdiff_t>(change.Removed));
}

TDiagram CoalesceSections(const TDiagram& candidates) {
    TDiagram result;
    if (candidates.empty()) return result;
    result.reserve(candidates.size());
    result.push_back(candidates.front());
    for (std::size_t r = 1; r + 1 < candidates.size(); ++r) {
        if (candidates[r].Code != result.back().Code) result.push_back(candidates[r]);
    }
    if (candidates.size() > 1) result.push_back(candidates.back());
    return result;
}

TDiagram DiagramEntries::ToDiagram() const {
    TDiagram diagram;
    diagram.reserve(size_);
    for (const TDiagram& chunk : chunks_) diagram.insert(diagram.end(), chunk.begin(), chunk.end());
    return diagram;
}

bool operator==(const DiagramEntries& a, const TDiagram& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

bool operator==(const DiagramEntries& a, const DiagramEntries& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

void DiagramEntries::Assign(TDiagram diagram) {
    chunks_.clear();
    firstOf_.clear();
    size_ = 0;
    PutChunks(0, 0, std::move(diagram));
}

DiagramEntries::const_iterator DiagramEntries::At(std::size_t index) const {
    if (index >= size_) {
        if (chunks_.empty()) return {this, 0, 0, 0};
        return {this, size_, chunks_.size() - 1, chunks_.back().size()};
    }
    const auto chunk = static_cast<std::size_t>(std::upper_bound(firstOf_.begin(), firstOf_.end(), index) -
                                                firstOf_.begin()) -
                       1;
    return {this, index, chunk, index - firstOf_[chunk]};
}

std::size_t DiagramEntries::FirstStartingAtOrPast(std::int64_t start) const {
    // The last chunk whose first entry starts before start holds the answer,
    // or the answer is the first entry of the chunk after it.
    const auto after = std::partition_point(chunks_.begin(), chunks_.end(),
                                            [start](const TDiagram& c) { return c.front().Start < start; });
    if (after == chunks_.begin()) return 0;
    const auto chunk = static_cast<std::size_t>(after - chunks_.begin()) - 1;
    const TDiagram& c = chunks_[chunk];
    const auto in =
        std::partition_point(c.begin(), c.end(), [start](const TDiagramEntry& e) { return e.Start < start; });
    return firstOf_[chunk] + static_cast<std::size_t>(in - c.begin());
}

void DiagramEntries::Splice(std::size_t first, std::size_t removed, std::span<const TDiagramEntry> entries) {
    if (chunks_.empty()) {
        PutChunks(0, 0, TDiagram(entries.begin(), entries.end()));
        return;
    }
    // The chunks that hold the removed entries, or the place of the new ones.
    std::size_t from = At(std::min(first, size_ - 1)).chunk_;
    std::size_t to = (removed == 0 ? from : At(first + removed - 1).chunk_) + 1;
    if (from + 1 == to) {
        TDiagram& chunk = chunks_[from];
        const std::size_t left = chunk.size() - removed + entries.size();
        // A map of one chunk may be any size but empty.
        const bool fits = chunks_.size() == 1 ? left > 0 : left >= MinChunkEntries;
        if (fits && left <= MaxChunkEntries) {
            // The usual change: a few entries within one chunk.
            SpliceEntries(chunk, first - firstOf_[from], removed, entries);
            Recount(from + 1);
            return;
        }
    }
    // Otherwise the chunks it reaches, with a neighbour for one that would
    // be left too small, are laid out again.
    std::size_t reached = 0;
    for (std::size_t c = from; c < to; ++c) reached += chunks_[c].size();
    if (reached - removed + entries.size() < MinChunkEntries) {
        if (to < chunks_.size())
            reached += chunks_[to++].size();
        else if (from > 0)
            reached += chunks_[--from].size();
    }
    TDiagram part;
    part.reserve(reached - removed + entries.size());
    for (std::size_t c = from; c < to; ++c) part.insert(part.end(), chunks_[c].begin(), chunks_[c].end());
    SpliceEntries(part, first - firstOf_[from], removed, entries);
    PutChunks(from, to, std::move(part));
}

void DiagramEntries::PutChunks(std::size_t from, std::size_t to, TDiagram entries) {
    std::vector<TDiagram> cut;
    if (entries.size() <= MaxChunkEntries) {
        if (!entries.empty()) cut.push_back(std::move(entries));
    } else {
        const std::size_t pieces = (entries.size() + ChunkEntries - 1) / ChunkEntries;
        cut.reserve(pieces);
        for (std::size_t k = 0; k < pieces; ++k) {
            const auto begin = entries.begin() + static_cast<std::ptrdiff_t>(entries.size() * k / pieces);
            const auto end = entries.begin() + static_cast<std::ptrdiff_t>(entries.size() * (k + 1) / pieces);
            cut.emplace_back(begin, end);
        }
    }
    const auto at = chunks_.begin() + static_cast<std::ptrdiff_t>(from);
    chunks_.erase(at, chunks_.begin() + static_cast<std::ptrdiff_t>(to));
    chunks_.insert(chunks_.begin() + static_cast<std::ptrdiff_t>(from), std::make_move_iterator(cut.begin()),
                   std::make_move_iterator(cut.end()));
    Recount(from);
}

void DiagramEntries::Recount(std::size_t from) {
    firstOf_.resize(chunks_.size());
    std::size_t index = from == 0 ? 0 : firstOf_[from - 1] + chunks_[from - 1].size();
    for (std::size_t c = from; c < chunks_.size(); ++c) {
        firstOf_[c] = index;
        index += chunks_[c].size();
    }
    size_ = index;
}

SectionMap::SectionMap(const SectionMap& other)
    : diagram_(other.diagram_), CurrentSection(other.CurrentSection), equalPairs_(other.equalPairs_) {}

SectionMap::SectionMap(SectionMap&& other) noexcept
    : diagram_(std::move(other.diagram_)),
      CurrentSection(other.CurrentSection),
      equalPairs_(other.equalPairs_) {
    other.equalPairs_ = 0;
}

SectionMap& SectionMap::operator=(const SectionMap& other) {
    if (this == &other) return *this;
    diagram_ = other.diagram_;
    CurrentSection = other.CurrentSection;
    equalPairs_ = other.equalPairs_;
    return *this;
}

SectionMap& SectionMap::operator=(SectionMap&& other) noexcept {
    diagram_ = std::move(other.diagram_);
    CurrentSection = other.CurrentSection;
    equalPairs_ = std::exchange(other.equalPairs_, 0);
    return *this;
}

std::size_t SectionMap::EqualPairs(std::size_t from, std::size_t to) const {
    // The end entry is no section: its code never joins it to the one before.
    if (diagram_.size() < 3) return 0;
    from = std::max<std::size_t>(from, 1);
    to = std::min(to, diagram_.size() - 2);
    if (from > to) return 0;
    std::size_t pairs = 0;
    auto e = diagram_.begin() + static_cast<std::ptrdiff_t>(from);
    std::uint8_t previous = std::prev(e)->Code;
    for (std::size_t r = from; r <= to; ++r, ++e) {
        pairs += e->Code == previous;
        previous = e->Code;
    }
    return pairs;
}

void SectionMap::InitialMap(std::int32_t length) {
    diagram_.Assign({TDiagramEntry{0, 0}, TDiagramEntry{length, EndCode}});
    equalPairs_ = 0;
    CurrentSection = 0;
}

void SectionMap::Replace(TDiagram diagram) {
    diagram_.Assign(std::move(diagram));
    equalPairs_ = diagram_.empty() ? 0 : EqualPairs(1, diagram_.size());
}

void SectionMap::Splice(std::size_t first, std::size_t removed, std::span<const TDiagramEntry> entries) {
    // Only the pairs that reach into the change can change.
    equalPairs_ -= EqualPairs(first, first + removed);
    diagram_.Splice(first, removed, entries);
    equalPairs_ += EqualPairs(first, first + entries.size());
}

MapSplice SectionMap::MergeVerdict(std::int32_t first, std::int32_t last, std::uint8_t code,
                                   TDiagram* replaced) {
    if (equalPairs_ != 0) {
        // A loaded map with equal neighbours: the merge joins them all, as
        // the rule of joining runs over the whole map. Once, then never again.
        const TDiagram before = diagram_.ToDiagram();
        Replace(CoalesceSections(before));
        MergeVerdict(first, last, code);
        const MapSplice change = DiffMaps(before, diagram_);
        if (replaced) *replaced = ReplacedEntries(before, change);
        return change;
    }

    // last + 1 never overflows: last < L, and L fits in 32 bits.
    const std::int32_t behind = last + 1;
    // Entries lo .. hi - 1 start in first .. behind and go; the one before
    // lo and the one at hi stay.
    const std::size_t lo = diagram_.FirstStartingAtOrPast(first);
    const std::size_t hi = diagram_.FirstStartingAtOrPast(std::int64_t{behind} + 1);
    // The code of byte behind in the old map (entry 0 starts at 0, so hi > 0).
    const std::uint8_t behindCode = diagram_[hi - 1].Code;

    // With no equal neighbours in the map, only the two new entries can join
    // their neighbours: the range the section before it when they share the
    // code, the part behind the range the range itself. The entry at hi
    // differs from the one before it, whose code the part behind carries,
    // so it stays. An entry at behind = L is the end entry and always stays.
    std::array<TDiagramEntry, 2> put{};
    std::size_t count = 0;
    const bool joinsBefore = lo > 0 && diagram_[lo - 1].Code == code;
    if (!joinsBefore) put[count++] = {first, code};
    if (hi == diagram_.size() || behindCode != code) put[count++] = {behind, behindCode};

    // The section holding byte first: the range's own, or the one it joined.
    CurrentSection = static_cast<std::int32_t>(joinsBefore ? lo - 1 : lo);

    // Entries put back as they were are no change.
    std::size_t from = lo, removed = hi - lo, skip = 0;
    while (skip < count && removed > 0 && diagram_[from] == put[skip]) {
        ++from;
        ++skip;
        --removed;
    }
    std::size_t inserted = count - skip;
    while (inserted > 0 && removed > 0 && diagram_[from + removed - 1] == put[skip + inserted - 1]) {
        --removed;
        --inserted;
    }
    if (replaced)
        replaced->assign(diagram_.begin() + static_cast<std::ptrdiff_t>(from),
                         diagram_.begin() + static_cast<std::ptrdiff_t>(from + removed));
    Splice(from, removed, std::span<const TDiagramEntry>(put.data() + skip, inserted));
    return {from, removed, inserted};
}

}  // namespace tarvis
