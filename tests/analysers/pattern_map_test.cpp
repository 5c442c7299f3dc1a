// lib
#include "analysers/pattern_map.h"
#include "tests/analysers/byte_text.h"
#include "tests/sectionmap/map_notation.h"

// Std
#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <sstream>

namespace tarvis {
namespace {

// "10..29:1 40..59:2" -> runs of ArrayTotal
TArrayTotal ParseRuns(const std::string& text) {
    // Blank text gives an empty list, which the cases use for a file without runs. Tokens are
    // split at spaces and kept in the order written, so a case must list its runs by rising start,
    // as the map builder walks them.
    TArrayTotal runs;
    std::istringstream in(text);
    std::string token;
    while (in >> token) {
        const auto dots = token.find(".."), colon = token.find(':');
        // For "10..29:1" dots is 2 and colon is 6, so the pieces are "10", then two characters
        // from position 4, "29", then "1". A token without digits in one of these places makes
        // std::stoi throw and fails the test.
        runs.push_back({std::stoi(token.substr(0, dots)), std::stoi(token.substr(dots + 2, colon - dots - 2)),
                        static_cast<std::uint8_t>(std::stoi(token.substr(colon + 1)))});
    }
    return runs;
}

// Show entries as "first..last:code", the end entry left out.
std::string ShowText(const TArrayShow& show) {
    std::ostringstream out;
    // The bound is written as i + 1 < size() because size() - 1 would wrap to a huge number on an
    // empty map. The code is cast to int since a std::uint8_t would be streamed as a character.
    for (std::size_t i = 0; i + 1 < show.size(); ++i)
        out << (i ? " " : "") << show[i].Start << ".." << show[i].Last << ":" << int{show[i].Code};
    return out.str();
}

using test::ParseMap;

// Kind k is looked up at index k - 1, so kinds 1, 2 and 3 are drawn with codes 5, 6 and 7. Only
// the first filter varies; the others stay shown from 16 bytes up.
KindFilters Filters(bool shown1 = true, std::int32_t minimum1 = 16) {
    return {KindFilter{shown1, minimum1, 5}, KindFilter{true, 16, 6}, KindFilter{true, 16, 7}};
}

// The runs are in the notation of ParseRuns and the expected map in that of ShowText. n is the
// file length, so the last listed entry must end at n - 1.
struct BuildCase {
    const char* runs;
    std::int32_t n;
    KindFilters filters;
    const char* show;
};

TEST(PatternMapTest, BuildShowCoversTheFileWithRunsAndGaps) {
    // The run 10..29 holds 20 bytes, so a minimum of 21 hides it just as switching its kind off
    // does, and its bytes join the gaps around it into 0..39:0. Runs may share bytes: with 0..19
    // hidden and 19..39 displayed, the plain entry still ends at 19 and the next one starts there,
    // because neither is trimmed.
    const BuildCase cases[] = {
        {"", 100, Filters(), "0..99:0"},
        {"10..29:1 40..59:2", 100, Filters(), "0..9:0 10..29:5 30..39:0 40..59:6 60..99:0"},
        {"10..29:1 40..59:2", 100, Filters(false), "0..39:0 40..59:6 60..99:0"},
        {"10..29:1 40..59:2", 100, Filters(true, 21), "0..39:0 40..59:6 60..99:0"},
        {"0..19:1 19..39:2", 50, Filters(false), "0..19:0 19..39:6 40..49:0"},
        {"0..19:1 19..39:2", 50, Filters(), "0..19:5 19..39:6 40..49:0"},
        {"0..19:1 20..39:2", 50, Filters(false), "0..19:0 20..39:6 40..49:0"},
        {"10..49:3", 50, Filters(), "0..9:0 10..49:7"},
        // A hidden run right behind a displayed one, and a hidden last run.
        {"0..19:1 20..39:2 45..60:3",
         100,
         {KindFilter{true, 16, 5}, KindFilter{false, 16, 6}, KindFilter{true, 17, 7}},
         "0..19:5 20..99:0"},
        {"0..19:3 18..37:2 38..60:1",
         61,
         {KindFilter{true, 16, 5}, KindFilter{false, 16, 6}, KindFilter{true, 16, 7}},
         "0..19:7 20..37:0 38..60:5"},
    };
    for (const BuildCase& c : cases) {
        SCOPED_TRACE(c.runs);
        const TArrayShow show = BuildShow(ParseRuns(c.runs), c.n, c.filters);
        EXPECT_EQ(ShowText(show), c.show);
        ASSERT_FALSE(show.empty());
        // The end entry starts at the file length and reaches to the largest 32-bit value, so its
        // last index stays above that of each real entry. The emptiness check before it stops the
        // test, since back() on an empty vector is undefined.
        EXPECT_EQ(show.back(), (TShowEntry{c.n, std::numeric_limits<std::int32_t>::max(), EndCode, 0}));
    }
}

TEST(PatternMapTest, LayoutShowPushesCrowdedRowsUp) {
    // With 100000 bytes on 640 rows one row stands for about 156 bytes, so the entries at 0, 10
    // and 26 compete for the same place and get rows 8, 8 and 9. The end entry lands on 648, which
    // is 640 below the first row. Y starts as 0 and is filled in place.
    TArrayShow show = {{0, 9, 0, 0},
                       {10, 25, 5, 0},
                       {26, 39999, 0, 0},
                       {40000, 99999, 6, 0},
                       {100000, std::numeric_limits<std::int32_t>::max(), EndCode, 0}};
    LayoutShow(show, 100000, 640);
    std::vector<int> rows;
    for (const TShowEntry& e : show) rows.push_back(e.Y);
    EXPECT_EQ(rows, (std::vector<int>{8, 8, 9, 265, 648}));
}

// Both maps are written as "start:code", where a section runs up to the start of the next one and
// the last item closes the map at the file length.
struct TransferCase {
    const char* runs;
    KindFilters filters;
    const char* before;
    const char* after;
};

TEST(PatternMapTest, TransferLaysRunsOverTheMap) {
    const TransferCase cases[] = {
        {"10..29:1 40..59:2", Filters(), "0:0 5:2 35:4 50:2 70:3 100:77",
         "0:0 5:2 10:5 30:2 35:4 40:6 60:2 70:3 100:77"},
        {"10..29:1 40..59:2", Filters(false), "0:0 5:2 35:4 50:2 70:3 100:77",
         "0:0 5:2 35:4 40:6 60:2 70:3 100:77"},
        {"10..29:1 40..59:2", Filters(), "0:5 100:77", "0:5 40:6 60:5 100:77"},
        {"", Filters(), "0:0 5:2 35:4 50:2 70:3 100:77", "0:0 5:2 35:4 50:2 70:3 100:77"},
        {"0..99:2", Filters(), "0:1 30:3 100:77", "0:6 100:77"},
    };
    for (const TransferCase& c : cases) {
        SCOPED_TRACE(c.before);
        SectionMap map;
        map.Replace(ParseMap(c.before));
        map.CurrentSection = 3;
        TransferShow(BuildShow(ParseRuns(c.runs), 100, c.filters), map);
        EXPECT_EQ(test::PrintMap(map.Diagram), c.after);
        EXPECT_EQ(map.CurrentSection, 0);
    }
}

// Each stretch is 1 to 40 bytes, cut at the end of the buffer, and is constant, alternating,
// rising, falling or noise. The length is at least 1 while i < n, so the loop always advances.
std::vector<std::uint8_t> RandomRunBytes(std::mt19937& rng, std::size_t n) {
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n;) {
        const std::size_t length = std::min<std::size_t>(n - i, 1 + rng() % 40);
        // Starting values come from 0 to 7 only, which makes it likely that one stretch continues
        // or shares bytes with the one before it.
        const auto a = static_cast<std::uint8_t>(rng() % 8);
        const int kind = static_cast<int>(rng() % 5);
        for (std::size_t j = 0; j < length; ++j) {
            const auto jj = static_cast<std::uint8_t>(j);
            // The casts wrap modulo 256: a falling stretch from 1 goes 1, 0, 255.
            bytes[i + j] = kind == 0   ? a
                           : kind == 1 ? static_cast<std::uint8_t>(j % 2 ? a + 3 : a)
                           : kind == 2 ? static_cast<std::uint8_t>(a + jj)
                           : kind == 3 ? static_cast<std::uint8_t>(a - jj)
                                       : static_cast<std::uint8_t>(rng());
        }
        i += length;
    }
    return bytes;
}

// Codes are drawn from 1 to 7 and never 0, because 0 marks a plain entry that lets the old map
// show through. Two kinds may get the same code, which makes the transfer join touching runs of
// different kinds.
KindFilters RandomFilters(std::mt19937& rng) {
    KindFilters f;
    for (KindFilter& k : f)
        k = {rng() % 4 != 0, static_cast<std::int32_t>(16 + rng() % 12),
             static_cast<std::uint8_t>(1 + rng() % 7)};
    return f;
}

// The walk as the rule states it, every run looked at, a run taken again
// after the gap before it: the reference for BuildShow.
TArrayShow BuildShowStepByStep(const TArrayTotal& total, std::int32_t n, const KindFilters& filters) {
    // The length is computed in 64 bits so that a run ending near the 32-bit limit cannot
    // overflow.
    const auto displayed = [&filters](const TTotalEntry& t) {
        const KindFilter& f = filters[t.Kind - 1];
        return f.Shown && std::int64_t{t.Last} - t.Start + 1 >= f.MinimumLength;
    };
    TArrayShow show;
    std::size_t next = 0;
    // The map must begin at byte 0. A first run that starts there is consumed here, hence next =
    // 1; otherwise a plain entry fills the space before it and the loop handles that run.
    if (total.empty()) {
        show.push_back({0, n - 1, 0, 0});
    } else if (total[0].Start != 0) {
        show.push_back({0, total[0].Start - 1, 0, 0});
    } else {
        show.push_back(
            {0, total[0].Last, displayed(total[0]) ? filters[total[0].Kind - 1].Code : std::uint8_t{0}, 0});
        next = 1;
    }
    while (next < total.size()) {
        const TTotalEntry& t = total[next];
        // The last entry is fetched again on each pass because push_back may move the vector's
        // memory; p is not used after a push.
        TShowEntry& p = show.back();
        // Filling the gap leaves next unchanged. The last entry then ends at t.Start - 1, so the
        // same run fails this test on the next pass and is handled below.
        if (std::int64_t{t.Start} > std::int64_t{p.Last} + 1) {
            if (p.Code == 0)
                p.Last = t.Start - 1;
            else
                show.push_back({p.Last + 1, t.Start - 1, 0, 0});
            continue;
        }
        // A hidden run brings the plain entry only up to t.Start - 1; the run's own bytes are
        // covered by the next gap or by the tail. After a displayed 0..19, a hidden 18..37 pushes
        // 20..17 for a moment, and a run at 38 then stretches it to 20..37.
        if (displayed(t))
            show.push_back({t.Start, t.Last, filters[t.Kind - 1].Code, 0});
        else if (p.Code == 0)
            p.Last = t.Start - 1;
        else
            show.push_back({p.Last + 1, t.Start - 1, 0, 0});
        ++next;
    }
    TShowEntry& p = show.back();
    // Bytes after the last run, or those of a hidden last run, are still uncovered here.
    if (p.Last < n - 1) {
        if (p.Code == 0)
            p.Last = n - 1;
        else
            show.push_back({p.Last + 1, n - 1, 0, 0});
    }
    show.push_back({n, std::numeric_limits<std::int32_t>::max(), EndCode, 0});
    return show;
}

// The maps come from real scans of bytes made of back-to-back runs, so runs
// touch and overlap the way they do in files.
TEST(PatternMapTest, RandomMapsKeepTheirInvariantsAndTransferPerByte) {
    std::mt19937 rng(99);
    TArrayShow reused;
    for (int round = 0; round < 400; ++round) {
        const auto n = static_cast<std::int32_t>(16 + rng() % 600);
        const PatternScan scan = ScanPatterns(RandomRunBytes(rng, static_cast<std::size_t>(n)));
        const KindFilters filters = RandomFilters(rng);
        const TArrayShow show = BuildShow(scan.ArrayTotal, n, filters);
        SCOPED_TRACE("round " + std::to_string(round) + ": " + ShowText(show));

        // The walk step by step gives the same map, and so does a build into
        // the memory of the map before.
        ASSERT_EQ(show, BuildShowStepByStep(scan.ArrayTotal, n, filters));
        BuildShow(reused, scan.ArrayTotal, n, filters);
        ASSERT_EQ(reused, show);

        // The runs of the map are exactly the displayed runs, in order.
        TArrayShow runs, expectedRuns;
        for (const TShowEntry& e : show)
            if (e.Code != 0 && e.Code != EndCode) runs.push_back(e);
        for (const TTotalEntry& t : scan.ArrayTotal) {
            const KindFilter& f = filters[t.Kind - 1];
            if (f.Shown && t.Last - t.Start + 1 >= f.MinimumLength)
                expectedRuns.push_back({t.Start, t.Last, f.Code, 0});
        }
        ASSERT_EQ(runs, expectedRuns);

        ASSERT_EQ(show.front().Start, 0);
        ASSERT_EQ(show.back().Start, n);
        for (std::size_t i = 0; i + 1 < show.size(); ++i) {
            const TShowEntry &e = show[i], &next = show[i + 1];
            ASSERT_LE(e.Start, e.Last) << i;
            ASSERT_LT(e.Start, next.Start) << i;
            ASSERT_GE(next.Start, e.Last - 1) << i;  // touch or share at most two bytes
            ASSERT_LE(next.Start, e.Last + 1) << i;
            ASSERT_LT(e.Last, next.Last) << i;  // the last indices rise, as the bar's drawing assumes
            ASSERT_FALSE(e.Code == 0 && next.Code == 0) << i;
        }
        ASSERT_EQ(show[show.size() - 2].Last, n - 1);

        // A random old map, then the transfer against its per-byte statement.
        SectionMap map;
        std::vector<std::uint8_t> oldCode(static_cast<std::size_t>(n));
        TDiagram random{{0, static_cast<std::uint8_t>(rng() % 8)}};
        for (std::int32_t b = 1; b < n; ++b)
            if (rng() % 23 == 0) random.push_back({b, static_cast<std::uint8_t>(rng() % 8)});
        random.push_back({n, EndCode});
        map.Replace(CoalesceSections(random));
        for (std::size_t s = 0; s + 1 < map.Diagram.size(); ++s)
            for (std::int32_t b = map.Diagram[s].Start; b < map.Diagram[s + 1].Start; ++b)
                oldCode[b] = map.Diagram[s].Code;

        TransferShow(show, map);
        std::vector<std::uint8_t> expected(static_cast<std::size_t>(n));
        std::size_t owner = 0;
        for (std::int32_t b = 0; b < n; ++b) {
            while (show[owner + 1].Start <= b) ++owner;
            expected[b] = show[owner].Code != 0 ? show[owner].Code : oldCode[b];
        }
        ASSERT_EQ(map.CurrentSection, 0);
        ASSERT_GE(map.Diagram.size(), 2u);
        ASSERT_EQ(map.Diagram.front().Start, 0);
        ASSERT_EQ(map.Diagram.back(), (TDiagramEntry{n, EndCode}));
        for (std::size_t s = 0; s + 1 < map.Diagram.size(); ++s) {
            ASSERT_LT(map.Diagram[s].Start, map.Diagram[s + 1].Start);
            if (s > 0) {
                ASSERT_NE(map.Diagram[s].Code, map.Diagram[s - 1].Code) << "neighbours not joined at " << s;
            }
            for (std::int32_t b = map.Diagram[s].Start; b < map.Diagram[s + 1].Start; ++b)
                ASSERT_EQ(map.Diagram[s].Code, expected[b]) << "byte " << b;
        }
    }
}

// The map kept by its shown runs reads as BuildShow's map after every change
// of the filters: steps of a track bar (the runs of one length change
// sides), jumps, a kind hidden or shown again, a colour; its entries read in
// any order, the entries before any byte, and the bar rows as LayoutShow
// lays them out.
TEST(PatternMapTest, KeptMapFollowsEveryFilterChange) {
    std::mt19937 rng(7);
    for (int round = 0; round < 150; ++round) {
        const auto n = static_cast<std::int32_t>(16 + rng() % 9000);
        const PatternScan scan = ScanPatterns(RandomRunBytes(rng, static_cast<std::size_t>(n)));
        KindFilters filters = RandomFilters(rng);
        PatternMap map;
        map.Reset(scan.ArrayTotal, n, filters);
        for (int change = 0; change < 16; ++change) {
            if (change > 0) {
                KindFilter& f = filters[rng() % 3];
                switch (rng() % 8) {
                    case 0:
                        f.Shown = !f.Shown;
                        break;
                    case 1:
                        f.MinimumLength = static_cast<std::int32_t>(16 + rng() % 30);
                        break;
                    case 2:
                        f.Code = static_cast<std::uint8_t>(1 + rng() % 7);
                        break;
                    default:
                        f.MinimumLength = std::max(16, f.MinimumLength + (rng() % 2 ? 1 : -1));
                        break;
                }
                map.SetFilters(filters);
            }
            SCOPED_TRACE("round " + std::to_string(round) + ", change " + std::to_string(change));
            const TArrayShow expected = BuildShow(scan.ArrayTotal, n, filters);
            ASSERT_EQ(map.EntryCount(), static_cast<std::int32_t>(expected.size()));
            ASSERT_EQ(map.Entries(), expected);
            for (int k = 0; k < 40; ++k) {
                const auto i = static_cast<std::int32_t>(rng() % expected.size());
                ASSERT_EQ(map.Entry(i), expected[static_cast<std::size_t>(i)]) << "entry " << i;
            }
            for (int k = 0; k < 20; ++k) {
                const std::int64_t position = rng() % (std::int64_t{n} + 2);
                const auto before = std::count_if(expected.begin(), expected.end(),
                                                  [&](const TShowEntry& e) { return e.Start < position; });
                ASSERT_EQ(map.EntriesBefore(position), before) << "position " << position;
            }
            for (int B : {640, 20, 2, 1}) {
                TArrayShow laid = expected;
                LayoutShow(laid, n, B);
                const ShowRows rows(map, B);
                for (std::size_t i = 0; i < laid.size(); ++i)
                    ASSERT_EQ(rows.Y(static_cast<std::int32_t>(i)), laid[i].Y)
                        << "B " << B << ", entry " << i;
                // Read out of turn as well, the way the bar's halving reads them.
                for (int k = 0; k < 20; ++k) {
                    const std::size_t i = rng() % laid.size();
                    ASSERT_EQ(rows.Y(static_cast<std::int32_t>(i)), laid[i].Y)
                        << "B " << B << ", entry " << i;
                }
            }
        }
    }
}

// Before a scan the map has no entries; a scan without runs is one gap.
TEST(PatternMapTest, KeptMapWithoutRuns) {
    PatternMap map;
    EXPECT_EQ(map.EntryCount(), 0);
    EXPECT_TRUE(map.Entries().empty());
    map.Reset({}, 100, Filters());
    EXPECT_EQ(ShowText(map.Entries()), "0..99:0");
    EXPECT_EQ(map.Entry(1), (TShowEntry{100, std::numeric_limits<std::int32_t>::max(), EndCode, 0}));
    map.Clear();
    EXPECT_EQ(map.EntryCount(), 0);
}

}  // namespace
}  // namespace tarvis
