// lib
#include "sectionmap/section_map.h"
#include "tests/sectionmap/map_notation.h"

// Std
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace tarvis {
namespace {

using test::ParseMap;
using test::PrintMap;

// One MergeVerdict call and the state expected after it. The steps run on the same SectionMap, so
// the map of one row is the input of the next.
struct MergeStep {
    std::int32_t first, last;
    std::uint8_t code;
    const char* map;
    std::int32_t current;
};

// The fixtures' notation itself: a typo must fail, not stand for another map.
TEST(MapNotationTest, MalformedEntriesAreRejected) {
    // Extra blanks are dropped, and starts may go down, as with -5 after 0: the notation checks
    // each entry by itself, not the order. Among the bad ones, "1 :2" falls apart into "1" and
    // ":2", and "1:-1" fails because the code is read as unsigned.
    EXPECT_EQ(PrintMap(ParseMap(" 0:0  -5:7 100:77 ")), "0:0 -5:7 100:77");
    for (const char* bad :
         {"10", "0:0 10", ":1", "1:", "1:2:3", "x:1", "1:x", "1:256", "1:-1", "99999999999:0", "1 :2"})
        EXPECT_THROW(ParseMap(bad), std::invalid_argument) << bad;
}

// A file of 100 bytes worked through from its initial map, step by step.
TEST(MergeVerdictTest, WorkedExampleFromOpen) {
    // Ranges include both ends. Step two, 15..34 with 5, cuts section 10:1 at 15, swallows the
    // boundary at 20 and opens 35 with code 0, the one in force at byte 34. Step five gives 0..9
    // the code of the section behind it, so entry 10 goes. The last step fills 15..34 with the
    // code found on both sides, which leaves one section.
    const MergeStep steps[] = {
        {10, 19, 1, "0:0 10:1 20:0 100:77", 1},      {15, 34, 5, "0:0 10:1 15:5 35:0 100:77", 2},
        {20, 24, 5, "0:0 10:1 15:5 35:0 100:77", 2}, {35, 99, 1, "0:0 10:1 15:5 35:1 100:77", 3},
        {0, 9, 1, "0:1 15:5 35:1 100:77", 0},        {15, 34, 1, "0:1 100:77", 0},
    };
    SectionMap m;
    // A stale index, so that the check below proves InitialMap sets it back to 0.
    m.CurrentSection = 4;
    m.InitialMap(100);
    EXPECT_EQ(PrintMap(m.Diagram), "0:0 100:77");
    EXPECT_EQ(m.CurrentSection, 0);
    for (const MergeStep& s : steps) {
        m.MergeVerdict(s.first, s.last, s.code);
        // The braces turn the code into an int; streamed as std::uint8_t it would print as a
        // character.
        EXPECT_EQ(PrintMap(m.Diagram), s.map) << s.first << ".." << s.last << " with " << int{s.code};
        EXPECT_EQ(m.CurrentSection, s.current) << s.first << ".." << s.last << " with " << int{s.code};
    }
}

struct MergeCase {
    const char* name;
    const char* before;
    std::int32_t first, last;
    std::uint8_t code;
    const char* after;
    std::int32_t current;
};

void PrintTo(const MergeCase& c, std::ostream* os) {
    *os << c.before << " | " << c.first << ".." << c.last;
}

class MergeEdgeTest : public testing::TestWithParam<MergeCase> {};

TEST_P(MergeEdgeTest, Merges) {
    const MergeCase& c = GetParam();
    SectionMap m;
    m.Replace(ParseMap(c.before));
    m.CurrentSection = 0;
    m.MergeVerdict(c.first, c.last, c.code);
    EXPECT_EQ(PrintMap(m.Diagram), c.after);
    EXPECT_EQ(m.CurrentSection, c.current);
}

// Bytes behind the range keep their code: 10..19 with 2 over 10:1 recodes entry 10 and adds 20:1
// for the rest. When last + 1 is already a boundary, as 50 is for 40..49, no entry is added. The
// end entry is neither recoded nor joined, even if its code equals that of the section before it,
// since its start holds the file's length. Equal neighbours away from the range are joined too:
// 90..99 with 3 also removes 20:1 and 40:2.
const MergeCase kMergeCases[] = {
    {"SplitsOtherCodeIntoThree", "0:0 100:77", 10, 19, 1, "0:0 10:1 20:0 100:77", 1},
    {"InsideSameCodeChangesNothing", "0:0 10:1 50:0 100:77", 20, 29, 1, "0:0 10:1 50:0 100:77", 1},
    {"TakesOverBoundaryAtFirst", "0:0 10:1 50:0 100:77", 10, 19, 2, "0:0 10:2 20:1 50:0 100:77", 1},
    {"EndsJustBeforeSection", "0:0 10:1 50:0 100:77", 40, 49, 3, "0:0 10:1 40:3 50:0 100:77", 2},
    {"SpansSeveralSections", "0:0 10:1 20:2 30:3 40:4 100:77", 15, 34, 5, "0:0 10:1 15:5 35:3 40:4 100:77",
     2},
    {"EndsAtLastByteKeepsEndCode", "0:0 10:1 100:77", 50, 99, 2, "0:0 10:1 50:2 100:77", 2},
    {"EndsAtLastByteOverBoundary", "0:0 10:1 60:3 100:77", 50, 99, 2, "0:0 10:1 50:2 100:77", 2},
    {"WholeFile", "0:0 10:1 20:2 100:77", 0, 99, 3, "0:3 100:77", 0},
    {"OneByteAtSectionStart", "0:0 10:1 20:0 100:77", 10, 10, 2, "0:0 10:2 11:1 20:0 100:77", 1},
    {"OneByteFile", "0:0 1:77", 0, 0, 4, "0:4 1:77", 0},
    {"JoinsSectionBefore", "0:0 10:1 20:0 100:77", 20, 29, 1, "0:0 10:1 30:0 100:77", 1},
    {"JoinsSectionBehind", "0:0 10:1 20:2 100:77", 15, 19, 2, "0:0 10:1 15:2 100:77", 2},
    {"JoinsBothSides", "0:0 10:1 20:0 30:1 100:77", 20, 29, 1, "0:0 10:1 100:77", 1},
    {"JoinsEqualNeighboursOfLoadedMap", "0:0 10:1 20:1 30:2 40:2 100:77", 90, 99, 3,
     "0:0 10:1 30:2 90:3 100:77", 3},
    {"EndEntryKeptWhateverItsCode", "0:0 100:1", 50, 99, 1, "0:0 50:1 100:1", 1},
    {"LoadedEndCodeCarriedOver", "0:0 90:2 100:200", 80, 99, 5, "0:0 80:5 100:200", 1},
};

INSTANTIATE_TEST_SUITE_P(Cases, MergeEdgeTest, testing::ValuesIn(kMergeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Each entry is compared with the last one kept, so a run of any length shrinks to its first
// entry: 0:1 5:1 9:1 becomes 0:1. The final 12:1 stays despite its equal code, because it is the
// end of the map.
TEST(CoalesceSectionsTest, DropsEntriesEqualToLastKept) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"0:0 100:77", "0:0 100:77"},
        {"0:1 5:1 9:1 12:1", "0:1 12:1"},
        {"0:2 3:2 6:3 8:3 10:2 12:77", "0:2 6:3 10:2 12:77"},
        {"0:0 1:1 2:0 3:1 4:1", "0:0 1:1 2:0 3:1 4:1"},
    };
    for (const auto& c : cases) EXPECT_EQ(PrintMap(CoalesceSections(ParseMap(c.in))), c.out) << c.in;
}

// The map as a run-length record of one code per byte: paint every verdict
// into the byte array and read the sections back off it.
TDiagram MapOfBytes(const std::vector<std::uint8_t>& bytes, std::uint8_t endCode) {
    TDiagram map;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 0 || bytes[i] != bytes[i - 1]) map.push_back({static_cast<std::int32_t>(i), bytes[i]});
    }
    map.push_back({static_cast<std::int32_t>(bytes.size()), endCode});
    return map;
}

TEST(MergeVerdictTest, AgreesWithPerByteModel) {
    std::mt19937 rng(20240601);
    for (int run = 0; run < 400; ++run) {
        const int length = std::uniform_int_distribution<int>(1, run % 4 == 0 ? 8 : 300)(rng);
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length), 0);
        std::uint8_t endCode = EndCode;

        SectionMap m;
        if (run % 2 == 0) {
            m.InitialMap(length);
        } else {
            // A loaded map may hold equal neighbours and any end code.
            endCode = static_cast<std::uint8_t>(rng());
            TDiagram loaded;
            std::uint8_t code = 0;
            for (int i = 0; i < length; ++i) {
                if (i == 0 || rng() % 9 == 0) {
                    code = static_cast<std::uint8_t>(rng() % 8);
                    loaded.push_back({i, code});
                }
                bytes[static_cast<std::size_t>(i)] = code;
            }
            loaded.push_back({length, endCode});
            m.Replace(loaded);
        }

        for (int step = 0; step < 40; ++step) {
            std::int32_t first = std::uniform_int_distribution<int>(0, length - 1)(rng);
            std::int32_t last = std::uniform_int_distribution<int>(0, length - 1)(rng);
            if (first > last) std::swap(first, last);
            const auto code = static_cast<std::uint8_t>(std::uniform_int_distribution<int>(1, 7)(rng));
            for (std::int32_t i = first; i <= last; ++i) bytes[static_cast<std::size_t>(i)] = code;

            m.MergeVerdict(first, last, code);
            const std::string where = "run " + std::to_string(run) + " step " + std::to_string(step) + ": " +
                                      std::to_string(first) + ".." + std::to_string(last) + " with " +
                                      std::to_string(code);
            ASSERT_EQ(PrintMap(m.Diagram), PrintMap(MapOfBytes(bytes, endCode))) << where;

            const TDiagram& d = m.Diagram;
            ASSERT_GE(d.size(), 2u) << where;
            EXPECT_EQ(d.front().Start, 0) << where;
            EXPECT_EQ(d.back().Start, length) << where;
            EXPECT_EQ(d.back().Code, endCode) << where;
            for (std::size_t i = 0; i + 1 < d.size(); ++i) {
                EXPECT_LT(d[i].Start, d[i + 1].Start) << where;
                EXPECT_LE(d[i].Code, 7) << where;
            }
            ASSERT_GE(m.CurrentSection, 0) << where;
            ASSERT_LE(m.CurrentSection, static_cast<std::int32_t>(d.size()) - 2) << where;
            EXPECT_LE(d[m.CurrentSection].Start, first) << where;
            EXPECT_GT(d[m.CurrentSection + 1].Start, first) << where;
        }
    }
}

// The merge as a pass over the whole map: every entry before the range, the
// range, the part behind it with the code byte last + 1 had, every entry
// behind, and the whole list coalesced. The merge itself touches only the
// entries around the range and must come to the very same map.
void WholeMapMerge(TDiagram& diagram, std::int32_t& current, std::int32_t first, std::int32_t last,
                   std::uint8_t code) {
    const std::int32_t behind = last + 1;
    TDiagram candidates;
    std::uint8_t behindCode = 0;
    for (const TDiagramEntry& e : diagram) {
        if (e.Start <= behind) behindCode = e.Code;
        if (e.Start < first) candidates.push_back(e);
    }
    candidates.push_back({first, code});
    candidates.push_back({behind, behindCode});
    for (const TDiagramEntry& e : diagram)
        if (e.Start > behind) candidates.push_back(e);
    diagram = CoalesceSections(candidates);
    std::size_t s = 1;
    while (s + 2 <= diagram.size() && diagram[s].Start <= first) ++s;
    current = static_cast<std::int32_t>(s - 1);
}

// Random maps, fresh and loaded ones with equal neighbours and any end code,
// under verdicts and changes taken back entry by entry: each merge gives the
// whole-map merge's map and current section, and says exactly which entries
// it changed, the fewest that tell the change.
TEST(MergeVerdictTest, TouchesOnlyWhatTheWholeMapMergeChanges) {
    std::mt19937 rng(977);
    for (int run = 0; run < 300; ++run) {
        const int length = std::uniform_int_distribution<int>(1, run % 3 == 0 ? 12 : 2000)(rng);
        SectionMap m;
        if (run % 2 == 0) {
            m.InitialMap(length);
        } else {
            TDiagram loaded;
            for (int i = 0; i < length; ++i)
                if (i == 0 || rng() % 7 == 0) loaded.push_back({i, static_cast<std::uint8_t>(rng() % 4)});
            loaded.push_back({length, static_cast<std::uint8_t>(rng() % 2 == 0 ? EndCode : rng() % 4)});
            m.Replace(loaded);
        }
        struct Done {
            MapSplice change;
            TDiagram replaced;
            TDiagram before;
            std::int32_t current;
        };
        std::vector<Done> done;
        for (int step = 0; step < 60; ++step) {
            const std::string where = "run " + std::to_string(run) + " step " + std::to_string(step);
            if (!done.empty() && rng() % 5 == 0) {
                // Taken back as the history does it: the entries put back in their place.
                const Done& d = done.back();
                m.Splice(d.change.First, d.change.Inserted, d.replaced);
                m.CurrentSection = d.current;
                ASSERT_EQ(PrintMap(m.Diagram), PrintMap(d.before)) << where;
                done.pop_back();
                continue;
            }
            std::int32_t first = std::uniform_int_distribution<int>(0, length - 1)(rng);
            std::int32_t last = std::min(length - 1, first + std::uniform_int_distribution<int>(0, 40)(rng));
            if (rng() % 4 == 0) last = std::uniform_int_distribution<int>(first, length - 1)(rng);
            const auto code = static_cast<std::uint8_t>(1 + rng() % 3);

            TDiagram expected = m.Diagram;
            std::int32_t expectedCurrent = m.CurrentSection;
            WholeMapMerge(expected, expectedCurrent, first, last, code);

            Done d{{}, {}, m.Diagram, m.CurrentSection};
            d.change = m.MergeVerdict(first, last, code, &d.replaced);
            const std::string what = where + ": " + std::to_string(first) + ".." + std::to_string(last) +
                                     " with " + std::to_string(code) + " on " + PrintMap(d.before);
            ASSERT_EQ(PrintMap(m.Diagram), PrintMap(expected)) << what;
            ASSERT_EQ(m.CurrentSection, expectedCurrent) << what;
            // An empty change may stand anywhere.
            const MapSplice fewest = DiffMaps(d.before, m.Diagram);
            if (!fewest.IsEmpty() || !d.change.IsEmpty()) {
                ASSERT_EQ(d.change, fewest) << what;
            }
            ASSERT_EQ(PrintMap(d.replaced), PrintMap(ReplacedEntries(d.before, d.change))) << what;
            done.push_back(std::move(d));
        }
    }
}

// The chunked entries read as a vector that took the same splices does, by
// index, by iterator either way and as a whole: small splices inside a
// chunk, large ones across many, at either end, down to an empty map and
// back.
TEST(DiagramEntriesTest, ReadAsAVectorAfterTheSameSplices) {
    std::mt19937 rng(4099);
    const auto entriesOf = [&rng](std::size_t n) {
        TDiagram entries(n);
        for (TDiagramEntry& e : entries)
            e = {static_cast<std::int32_t>(rng() % 1000000), static_cast<std::uint8_t>(rng() % 8)};
        return entries;
    };
    TDiagram model = entriesOf(50000);
    DiagramEntries entries(model);
    for (int step = 0; step < 600; ++step) {
        const std::string where = "step " + std::to_string(step) + " of " + std::to_string(model.size());
        const bool large = rng() % 8 == 0;
        const std::size_t first = rng() % (model.size() + 1);
        std::size_t removed = std::min<std::size_t>(model.size() - first, rng() % (large ? 20000 : 4));
        if (step % 200 == 199) removed = model.size() - first;  // the whole tail, perhaps the whole map
        const TDiagram put = entriesOf(rng() % (large ? 20000 : 4));
        SpliceEntries(model, first, removed, put);
        entries.Splice(first, removed, put);

        ASSERT_EQ(entries.size(), model.size()) << where;
        ASSERT_TRUE(entries == model) << where;
        // Backwards now and then: the walk costs as much as the comparison.
        if (step % 20 == 0) {
            ASSERT_TRUE(std::equal(std::make_reverse_iterator(entries.end()),
                                   std::make_reverse_iterator(entries.begin()), model.rbegin(), model.rend()))
                << where;
        }
        if (model.empty()) continue;
        EXPECT_EQ(entries.front(), model.front()) << where;
        EXPECT_EQ(entries.back(), model.back()) << where;
        for (int probe = 0; probe < 20; ++probe) {
            const std::size_t i = rng() % model.size();
            ASSERT_EQ(entries[i], model[i]) << where << " at " << i;
            const auto at = entries.begin() + static_cast<std::ptrdiff_t>(i);
            ASSERT_EQ(at - entries.begin(), static_cast<std::ptrdiff_t>(i)) << where;
            ASSERT_EQ(*at, model[i]) << where << " at " << i;
            ASSERT_EQ(entries.end() - at, static_cast<std::ptrdiff_t>(model.size() - i)) << where;
        }
    }
}

// Verdicts on a map of some hundred thousand entries, short ones and ones
// across thousands of entries, some taken back: the map stays the one built
// afresh from the bytes' codes, and the change each merge tells puts the map
// before it into the map after it.
TEST(MergeVerdictTest, LargeMapStaysAFreshBuildOfItsBytes) {
    std::mt19937 rng(8191);
    const int length = 1500000;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
    for (std::size_t i = 0; i < bytes.size();) {
        const std::uint8_t code = static_cast<std::uint8_t>(i == 0 ? 0 : (bytes[i - 1] + 1 + rng() % 7) % 8);
        for (std::size_t run = 1 + rng() % 12; run > 0 && i < bytes.size(); --run) bytes[i++] = code;
    }
    SectionMap m;
    m.Replace(MapOfBytes(bytes, EndCode));
    ASSERT_GT(m.Diagram.size(), 200000u);
    TDiagram model = m.Diagram;
    struct Done {
        MapSplice change;
        TDiagram replaced;
        std::vector<std::uint8_t> bytes;  // of the range before
        std::int32_t first;
    };
    std::vector<Done> done;
    for (int step = 0; step < 600; ++step) {
        const std::string where = "step " + std::to_string(step);
        if (!done.empty() && rng() % 6 == 0) {
            const Done& d = done.back();
            m.Splice(d.change.First, d.change.Inserted, d.replaced);
            SpliceEntries(model, d.change.First, d.change.Inserted, d.replaced);
            std::copy(d.bytes.begin(), d.bytes.end(), bytes.begin() + d.first);
            done.pop_back();
        } else {
            const std::int32_t first = std::uniform_int_distribution<int>(0, length - 1)(rng);
            const std::int32_t span = rng() % 5 == 0 ? 100000 : 30;
            const std::int32_t last =
                std::min(length - 1, first + std::uniform_int_distribution<int>(0, span)(rng));
            const auto code = static_cast<std::uint8_t>(1 + rng() % 7);
            Done d{{}, {}, {bytes.begin() + first, bytes.begin() + last + 1}, first};
            std::fill(bytes.begin() + first, bytes.begin() + last + 1, code);
            d.change = m.MergeVerdict(first, last, code, &d.replaced);
            ASSERT_EQ(PrintMap(d.replaced), PrintMap(ReplacedEntries(model, d.change))) << where;
            const auto put = m.Diagram.begin() + static_cast<std::ptrdiff_t>(d.change.First);
            SpliceEntries(model, d.change.First, d.change.Removed,
                          TDiagram(put, put + static_cast<std::ptrdiff_t>(d.change.Inserted)));
            ASSERT_LE(m.Diagram[static_cast<std::size_t>(m.CurrentSection)].Start, first) << where;
            ASSERT_GT(m.Diagram[static_cast<std::size_t>(m.CurrentSection) + 1].Start, first) << where;
            done.push_back(std::move(d));
        }
        ASSERT_TRUE(m.Diagram == model) << where;
        if (step % 50 == 0) {
            ASSERT_TRUE(m.Diagram == MapOfBytes(bytes, EndCode)) << where;
        }
    }
    ASSERT_TRUE(m.Diagram == MapOfBytes(bytes, EndCode));
}

}  // namespace
}  // namespace tarvis
