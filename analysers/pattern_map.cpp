// lib
#include "analysers/pattern_map.h"
#include "sectionmap/bar_layout.h"

// Std
#include <limits>

namespace tarvis {

TArrayShow BuildShow(const TArrayTotal& arrayTotal, std::int32_t n, const KindFilters& filters) {
    TArrayShow show;
    BuildShow(show, arrayTotal, n, filters);
    return show;
}

void BuildShow(TArrayShow& show, const TArrayTotal& arrayTotal, std::int32_t n, const KindFilters& filters) {
    auto displayed = [&filters](const TTotalEntry& t) {
        const KindFilter& f = filters[t.Kind - 1];
        return f.Shown && std::int64_t{t.Last} - t.Start + 1 >= f.MinimumLength;
    };
    auto codeOf = [&filters](const TTotalEntry& t) { return filters[t.Kind - 1].Code; };

    show.clear();
    show.reserve(arrayTotal.size() * 2 + 2);
    std::size_t next = 0;
    if (arrayTotal.empty()) {
        show.push_back({0, n - 1, 0, 0});
    } else if (arrayTotal[0].Start != 0) {
        show.push_back({0, arrayTotal[0].Start - 1, 0, 0});
    } else {
        // A hidden run at byte 0 still ends the leading gap at its own Last.
        const TTotalEntry& first = arrayTotal[0];
        show.push_back({0, first.Last, displayed(first) ? codeOf(first) : std::uint8_t{0}, 0});
        next = 1;
    }

    while (next < arrayTotal.size()) {
        const TTotalEntry& t = arrayTotal[next];
        TShowEntry& p = show.back();
        if (std::int64_t{t.Start} > std::int64_t{p.Last} + 1) {
            if (p.Code == 0)
                p.Last = t.Start - 1;
            else
                show.push_back({p.Last + 1, t.Start - 1, 0, 0});
            continue;  // t again, now touching the last entry
        }
        if (displayed(t))
            show.push_back({t.Start, t.Last, codeOf(t), 0});
        else if (p.Code == 0)
            p.Last = t.Start - 1;
        else
            show.push_back({p.Last + 1, t.Start - 1, 0, 0});  // widened by the next run or the closing
        ++next;
    }

    TShowEntry& p = show.back();
    if (p.Last < n - 1) {
        if (p.Code == 0)
            p.Last = n - 1;
        else
            show.push_back({p.Last + 1, n - 1, 0, 0});
    }
    show.push_back({n, std::numeric_limits<std::int32_t>::max(), EndCode, 0});
}

void LayoutShow(TArrayShow& arrayShow, std::int32_t n, int B) {
    LayoutBarRows(arrayShow, n, B);
}

void TransferShow(const TArrayShow& arrayShow, SectionMap& map) {
    const TDiagram& old = map.Diagram;
    TDiagram v;
    v.reserve(arrayShow.size() + old.size());
    std::size_t pointer = 0;
    for (std::size_t i = 0; i + 1 < arrayShow.size(); ++i) {
        const TShowEntry& s = arrayShow[i];
        if (s.Code != 0) {
            v.push_back({s.Start, s.Code, 0});
            continue;
        }
        while (pointer < old.size() && old[pointer].Start <= s.Start) ++pointer;
        v.push_back({s.Start, pointer == 0 ? std::uint8_t{0} : old[pointer - 1].Code, 0});
        // Old boundaries strictly inside the gap keep their codes.
        const std::int32_t nextStart = arrayShow[i + 1].Start;
        while (pointer < old.size() && old[pointer].Start <= nextStart - 1) {
            v.push_back({old[pointer].Start, old[pointer].Code, 0});
            ++pointer;
        }
    }
    if (!arrayShow.empty()) v.push_back({arrayShow.back().Start, EndCode, 0});

    // Everything is read from the old map before it is replaced.
    TDiagram fresh = CoalesceSections(v);
    map.Diagram = std::move(fresh);
    map.CurrentSection = 0;
}

}  // namespace tarvis
