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

MapSplice DiffMaps(const TDiagram& before, const TDiagram& after) {
    const std::size_t shorter = std::min(before.size(), after.size());
    std::size_t head = 0;
    while (head < shorter && before[head] == after[head]) ++head;
    std::size_t tail = 0;
    while (tail < shorter - head && before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    return {head, before.size() - head - tail, after.size() - head - tail};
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
    std::size_t pairs = 0;
    for (std::size_t r = from; r <= to; ++r) pairs += diagram_[r].Code == diagram_[r - 1].Code;
    return pairs;
}

void SectionMap::InitialMap(std::int32_t length) {
    diagram_ = {TDiagramEntry{0, 0}, TDiagramEntry{length, EndCode}};
    equalPairs_ = 0;
    CurrentSection = 0;
}

void SectionMap::Replace(TDiagram diagram) {
    diagram_ = std::move(diagram);
    equalPairs_ = diagram_.empty() ? 0 : EqualPairs(1, diagram_.size());
}

void SectionMap::Splice(std::size_t first, std::size_t removed, std::span<const TDiagramEntry> entries) {
    // Only the pairs that reach into the change can change.
    equalPairs_ -= EqualPairs(first, first + removed);
    SpliceEntries(diagram_, first, removed, entries);
    equalPairs_ += EqualPairs(first, first + entries.size());
}

MapSplice SectionMap::MergeVerdict(std::int32_t first, std::int32_t last, std::uint8_t code,
                                   TDiagram* replaced) {
    if (equalPairs_ != 0) {
        // A loaded map with equal neighbours: the merge joins them all, as
        // the rule of joining runs over the whole map. Once, then never again.
        const TDiagram before = diagram_;
        Replace(CoalesceSections(before));
        MergeVerdict(first, last, code);
        const MapSplice change = DiffMaps(before, diagram_);
        if (replaced) *replaced = ReplacedEntries(before, change);
        return change;
    }

    // last + 1 never overflows: last < L, and L fits in 32 bits.
    const std::int32_t behind = last + 1;
    const auto byStart = [](const TDiagramEntry& e, std::int32_t start) { return e.Start < start; };
    // Entries lo .. hi - 1 start in first .. behind and go; the one before
    // lo and the one at hi stay.
    const std::size_t lo = static_cast<std::size_t>(
        std::lower_bound(diagram_.begin(), diagram_.end(), first, byStart) - diagram_.begin());
    const std::size_t hi = static_cast<std::size_t>(
        std::upper_bound(diagram_.begin() + static_cast<std::ptrdiff_t>(lo), diagram_.end(), behind,
                         [](std::int32_t start, const TDiagramEntry& e) { return start < e.Start; }) -
        diagram_.begin());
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
