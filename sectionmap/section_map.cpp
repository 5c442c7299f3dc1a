// lib
#include "sectionmap/section_map.h"

namespace tarvis {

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

void SectionMap::InitialMap(std::int32_t length) {
    Diagram = {TDiagramEntry{0, 0, 0}, TDiagramEntry{length, EndCode, 0}};
    CurrentSection = 0;
}

void SectionMap::MergeVerdict(std::int32_t first, std::int32_t last, std::uint8_t code) {
    // last + 1 never overflows: last < L, and L fits in 32 bits.
    const std::int32_t behind = last + 1;

    TDiagram candidates;
    candidates.reserve(Diagram.size() + 2);
    std::uint8_t behindCode = 0;
    for (const TDiagramEntry& e : Diagram) {
        if (e.Start <= behind) behindCode = e.Code;
        if (e.Start < first) candidates.push_back(e);
    }
    candidates.push_back(TDiagramEntry{first, code, 0});
    candidates.push_back(TDiagramEntry{behind, behindCode, 0});
    for (const TDiagramEntry& e : Diagram) {
        if (e.Start > behind) candidates.push_back(e);
    }

    Diagram = CoalesceSections(candidates);

    // The section holding byte first: entry 0 unless a later one starts at or
    // before it. The end entry is never a section, so the search stops short of it.
    const std::size_t lastSection = Diagram.size() - 2;
    std::size_t s = 1;
    while (s <= lastSection && Diagram[s].Start <= first) ++s;
    CurrentSection = static_cast<std::int32_t>(s - 1);
}

}  // namespace tarvis
