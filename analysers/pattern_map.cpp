// lib
#include "analysers/pattern_map.h"
#include "core/page_buffer.h"

// Std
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
        out[count++] = {0, n - 1, 0};
    } else if (arrayTotal[0].Start != 0) {
        out[count++] = {0, arrayTotal[0].Start - 1, 0};
    } else {
        // A hidden run at byte 0 still ends the leading gap at its own Last.
        const TTotalEntry& first = arrayTotal[0];
        out[count++] = {0, first.Last, displayed(first) ? code[kindOf(first)] : std::uint8_t{0}};
        next = 1;
    }

    std::int64_t lastEnd = out[0].Last;
    if (out[0].Code == 0) {
        // The leading gap reaches to the first displayed run.
        for (; next < arrayTotal.size(); ++next) {
            const TTotalEntry t = arrayTotal[next];
            if (!displayed(t)) continue;
            if (t.Start > lastEnd + 1) out[0].Last = t.Start - 1;
            out[count++] = {t.Start, t.Last, code[kindOf(t)]};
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
            out[count] = {static_cast<std::int32_t>(lastEnd + 1), t.Start - 1, 0};
            count += gap;
            out[count] = {t.Start, t.Last, code[kind]};
            count += shown;
            lastEnd += (std::int64_t{t.Last} - lastEnd) & -static_cast<std::int64_t>(shown);
        }
    }

    TShowEntry& p = out[count - 1];
    if (p.Last < n - 1) {
        if (p.Code == 0)
            p.Last = n - 1;
        else
            out[count++] = {p.Last + 1, n - 1, 0};
    }
    out[count++] = {n, std::numeric_limits<std::int32_t>::max(), EndCode};
    show.resize(count);
}

void TransferShow(const TArrayShow& arrayShow, SectionMap& map) {
    const TDiagram& old = map.Diagram;
    TDiagram v;
    v.reserve(arrayShow.size() + old.size());
    std::size_t pointer = 0;
    for (std::size_t i = 0; i + 1 < arrayShow.size(); ++i) {
        const TShowEntry& s = arrayShow[i];
        if (s.Code != 0) {
            v.push_back({s.Start, s.Code});
            continue;
        }
        while (pointer < old.size() && old[pointer].Start <= s.Start) ++pointer;
        v.push_back({s.Start, pointer == 0 ? std::uint8_t{0} : old[pointer - 1].Code});
        // Old boundaries strictly inside the gap keep their codes.
        const std::int32_t nextStart = arrayShow[i + 1].Start;
        while (pointer < old.size() && old[pointer].Start <= nextStart - 1) {
            v.push_back(old[pointer]);
            ++pointer;
        }
    }
    if (!arrayShow.empty()) v.push_back({arrayShow.back().Start, EndCode});

    // Everything is read from the old map before it is replaced.
    TDiagram fresh = CoalesceSections(v);
    map.Replace(std::move(fresh));
    map.CurrentSection = 0;
}

}  // namespace tarvis
