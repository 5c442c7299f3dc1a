// lib
#include "sectionmap/hunt_plan.h"
#include "map_notation.h"
// GoogleTest
#include <gtest/gtest.h>
// Std
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace tarvis {
namespace {

std::string Hex(std::int64_t v) {
    char text[24];
    std::snprintf(text, sizeof text, "%llx", static_cast<long long>(v));
    return text;
}

// Pieces as "first-last" in hex, blank between.
std::string PrintPieces(const std::vector<HuntPiece>& pieces) {
    std::string out;
    for (const HuntPiece& p : pieces) {
        if (!out.empty()) out += ' ';
        out += Hex(p.First) + '-' + Hex(p.Last);
    }
    return out;
}

struct SplitCase {
    const char* name;
    HuntPiece piece;
    std::int32_t pieces;
    std::int32_t smallest;
    const char* parts;
};

class SplitPieceTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitPieceTest, PartsCoverThePieceInOrder) {
    const SplitCase& c = GetParam();
    const std::vector<HuntPiece> parts = SplitPiece(c.piece, c.pieces, c.smallest);
    EXPECT_EQ(PrintPieces(parts), c.parts);
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, SplitPieceTest,
    testing::Values(
        SplitCase{"divides", {0, 0xFFFF}, 4, 0x400, "0-3fff 4000-7fff 8000-bfff c000-ffff"},
        SplitCase{"remainder_goes_to_the_first_parts", {0x10, 0x1a}, 4, 1, "10-12 13-15 16-18 19-1a"},
        SplitCase{"more_parts_than_smallest_allows", {0, 0xBFF}, 16, 0x400, "0-3ff 400-7ff 800-bff"},
        SplitCase{"no_part_below_smallest", {0x100, 0x100 + 0x8FF}, 16, 0x400, "100-57f 580-9ff"},
        SplitCase{"shorter_than_two_smallest_is_a_leaf", {0x100, 0x100 + 0x7FE}, 16, 0x400, "100-8fe"},
        SplitCase{"exactly_two_smallest", {0, 0x7FF}, 16, 0x400, "0-3ff 400-7ff"},
        SplitCase{"one_byte", {5, 5}, 2, 1, "5-5"},
        SplitCase{"bytes_fewer_than_parts", {0, 2}, 16, 1, "0-0 1-1 2-2"},
        SplitCase{"whole_signed_range",
                  {0, std::numeric_limits<std::int32_t>::max() - 1},
                  2,
                  1,
                  "0-3fffffff 40000000-7ffffffe"}),
    [](const testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

// What a judge would say of a piece: distorted when it touches the data,
// paralysed when it touches the header (which wins).
struct Truth {
    HuntPiece data;
    std::optional<HuntPiece> header;
    std::uint8_t operator()(const HuntPiece& p) const {
        const auto touches = [&p](const HuntPiece& r) { return p.First <= r.Last && r.First <= p.Last; };
        if (header && touches(*header)) return 3;
        return touches(data) ? 1 : 2;
    }
};

struct HuntRun {
    std::vector<HuntPiece> cycled;
    std::vector<std::uint8_t> verdicts;
    std::vector<HuntPiece> found;
    SectionMap map;
};

// Runs a plan as the hunt does, merging each verdict into map, for at most
// maxCycles cycles.
HuntRun RunPlan(const HuntSettings& settings, const Truth& truth, SectionMap map,
                std::size_t maxCycles = std::numeric_limits<std::size_t>::max()) {
    HuntRun run;
    HuntPlan plan(settings, map.Diagram);
    while (run.cycled.size() < maxCycles) {
        const std::optional<HuntPiece> piece = plan.Next();
        if (!piece) break;
        const std::uint8_t verdict = truth(*piece);
        map.MergeVerdict(piece->First, piece->Last, verdict);
        plan.Judged(verdict);
        run.cycled.push_back(*piece);
        run.verdicts.push_back(verdict);
    }
    run.found = plan.Found();
    run.map = map;
    return run;
}

SectionMap Fresh(std::int32_t length) {
    SectionMap map;
    map.InitialMap(length);
    return map;
}

struct OrderCase {
    const char* name;
    std::int32_t fileLength;
    HuntSettings settings;
    Truth truth;
    const char* cycled;
    const char* found;
};

class HuntOrderTest : public testing::TestWithParam<OrderCase> {};

TEST_P(HuntOrderTest, LevelsSplitTheDistortedPiecesDownToTheSmallest) {
    const OrderCase& c = GetParam();
    const HuntRun run = RunPlan(c.settings, c.truth, Fresh(c.fileLength));
    EXPECT_EQ(PrintPieces(run.cycled), c.cycled);
    EXPECT_EQ(PrintPieces(run.found), c.found);
}

INSTANTIATE_TEST_SUITE_P(
    Orders, HuntOrderTest,
    testing::Values(
        OrderCase{"two_levels",
                  0x10000,
                  {0, 0xFFFF, 4, 0x1000, false},
                  {{0x5000, 0x50FF}, {}},
                  "0-3fff 4000-7fff 8000-bfff c000-ffff 4000-4fff 5000-5fff 6000-6fff 7000-7fff",
                  "5000-5fff"},
        OrderCase{"down_to_one_byte", 8, {0, 7, 2, 1, false}, {{5, 5}, {}}, "0-3 4-7 4-5 6-7 4-4 5-5", "5-5"},
        OrderCase{"data_across_a_boundary",
                  8,
                  {0, 7, 2, 1, false},
                  {{3, 4}, {}},
                  "0-3 4-7 0-1 2-3 4-5 6-7 2-2 3-3 4-4 5-5",
                  "3-3 4-4"},
        OrderCase{"length_that_does_not_divide",
                  11,
                  {0, 10, 3, 1, false},
                  {{9, 9}, {}},
                  "0-3 4-7 8-a 8-8 9-9 a-a",
                  "9-9"},
        OrderCase{"inside_the_range_only",
                  0x100,
                  {0x20, 0x3F, 2, 8, false},
                  {{0x30, 0x30}, {}},
                  "20-2f 30-3f 30-37 38-3f",
                  "30-37"},
        OrderCase{"paralysed_not_split",
                  16,
                  {0, 15, 2, 4, false},
                  {{2, 2}, HuntPiece{12, 12}},
                  "0-7 8-f 0-3 4-7",
                  "0-3"},
        OrderCase{"paralysed_split",
                  16,
                  {0, 15, 2, 4, true},
                  {{2, 2}, HuntPiece{12, 12}},
                  "0-7 8-f 0-3 4-7 8-b c-f",
                  "0-3"},
        OrderCase{"nothing_distorted", 16, {0, 15, 4, 1, false}, {{100, 100}, {}}, "0-3 4-7 8-b c-f", ""}),
    [](const testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.name); });

// 8-a is shorter than two smallest pieces: found as it is, never split.
TEST(HuntPlan, ALeafOfTheFirstLevelJudgedDistortedIsFound) {
    const HuntRun run = RunPlan({0, 10, 3, 3, false}, {{9, 9}, {}}, Fresh(11));
    EXPECT_EQ(PrintPieces(run.cycled), "0-3 4-7 8-a");
    EXPECT_EQ(PrintPieces(run.found), "8-a");
}

// A hunt stopped after any cycle and started again over the map it left goes
// on where it stopped: it repeats no piece whose verdict the map shows, at
// most the last ones that split (distorted, or paralysed when those split),
// whose verdict the map cannot tell from their parent's, and it ends with
// the same map and the same pieces found.
TEST(HuntPlan, RestartedAfterAnyCycleGoesOnWhereItStopped) {
    struct Setup {
        HuntSettings settings;
        Truth truth;
        std::int32_t length;
    };
    const Setup setups[] = {
        {{0, 0xFFFF, 4, 0x100, false}, {{0x5000, 0x50FF}, {}}, 0x10000},
        {{0, 0xFFFF, 4, 0x100, true}, {{0x5000, 0x5001}, HuntPiece{0xC010, 0xC010}}, 0x10000},
        {{0, 63, 2, 1, false}, {{20, 27}, {}}, 64},
        {{0x10, 0x4F, 3, 2, false}, {{0x11, 0x4E}, {}}, 0x60},
    };
    for (const Setup& s : setups) {
        const HuntRun whole = RunPlan(s.settings, s.truth, Fresh(s.length));
        ASSERT_FALSE(whole.found.empty());
        for (std::size_t stop = 0; stop <= whole.cycled.size(); ++stop) {
            SCOPED_TRACE("stopped after " + std::to_string(stop) + " of " + PrintPieces(whole.cycled));
            const HuntRun first = RunPlan(s.settings, s.truth, Fresh(s.length), stop);
            const HuntRun rest = RunPlan(s.settings, s.truth, first.map);
            ASSERT_LE(rest.cycled.size(), whole.cycled.size());
            const std::size_t from = whole.cycled.size() - rest.cycled.size();
            ASSERT_LE(from, stop);
            EXPECT_EQ(PrintPieces(rest.cycled),
                      PrintPieces(std::vector<HuntPiece>(
                          whole.cycled.begin() + static_cast<std::ptrdiff_t>(from), whole.cycled.end())));
            for (std::size_t i = from; i < stop; ++i)
                EXPECT_TRUE(whole.verdicts[i] == 1 || (s.settings.SplitParalysed && whole.verdicts[i] == 3))
                    << "repeated " << i;
            EXPECT_EQ(test::PrintMap(rest.map.Diagram), test::PrintMap(whole.map.Diagram));
            EXPECT_EQ(PrintPieces(rest.found), PrintPieces(whole.found));
        }
    }
}

TEST(HuntPlan, AFinishedHuntStartedAgainHasNothingLeftAndTheSameFinds) {
    const HuntSettings settings{0, 0xFFFF, 4, 0x100, false};
    const HuntRun whole = RunPlan(settings, {{0x5000, 0x50FF}, {}}, Fresh(0x10000));
    const HuntPlan again(settings, whole.map.Diagram);
    EXPECT_TRUE(again.Done());
    EXPECT_EQ(PrintPieces(again.Found()), PrintPieces(whole.found));
}

struct MapCase {
    const char* name;
    const char* map;
    const char* next;  // the first piece to corrupt, "" when none
    int level;
    std::size_t left;
};

class HuntResumeTest : public testing::TestWithParam<MapCase> {};

// Over a 16-byte file, 4 pieces a level, the smallest 1.
TEST_P(HuntResumeTest, StartsFromWhatTheMapHolds) {
    const MapCase& c = GetParam();
    const HuntPlan plan({0, 15, 4, 1, false}, test::ParseMap(c.map));
    const std::optional<HuntPiece> next = plan.Next();
    EXPECT_EQ(next ? PrintPieces({*next}) : std::string(), c.next);
    EXPECT_EQ(plan.Level(), c.level);
    EXPECT_EQ(plan.PiecesLeft(), c.left);
}

INSTANTIATE_TEST_SUITE_P(
    Maps, HuntResumeTest,
    testing::Values(MapCase{"unexamined", "0:0 16:77", "0-3", 1, 4},
                    // A verdict over the whole range from before says nothing of its pieces.
                    MapCase{"whole_range_distorted_before", "0:1 16:77", "0-3", 1, 4},
                    MapCase{"first_piece_judged", "0:2 4:0 16:77", "4-7", 1, 3},
                    MapCase{"a_piece_partly_examined_is_judged_again", "0:2 4:0 6:2 16:77", "4-7", 1, 1},
                    // 4-7 distorted and nothing after it shows a verdict of its own: it
                    // may be unjudged, so it is judged again.
                    MapCase{"trailing_distorted_judged_again", "0:2 4:1 16:77", "4-7", 1, 3},
                    // The second level has begun: the first was done.
                    MapCase{"deeper_level_shows_the_first_was_done", "0:2 5:1 16:77", "5-5", 2, 11},
                    MapCase{"judged_after_a_distorted_one", "0:1 4:2 8:0 16:77", "8-b", 1, 2},
                    MapCase{"range_judged_whole_is_judged_again", "0:2 16:77", "0-3", 1, 4},
                    MapCase{"verdicts_outside_the_range_count_for_nothing", "0:0 16:2 32:77", "0-3", 1, 4},
                    MapCase{"split_and_judged_through", "0:2 4:1 5:2 16:77", "", 2, 0}),
    [](const testing::TestParamInfo<MapCase>& info) { return std::string(info.param.name); });

TEST(HuntPlan, SettingsChecked) {
    struct Case {
        HuntSettings settings;
        std::int32_t length;
        bool ok;
    };
    const Case cases[] = {
        {{0, 15, 16, 1, false}, 16, true},   {{0, 16, 16, 1, false}, 16, false},
        {{5, 4, 16, 1, false}, 16, false},   {{-1, 4, 16, 1, false}, 16, false},
        {{0, 15, 1, 1, false}, 16, false},   {{0, 15, 2, 1, false}, 16, true},
        {{0, 15, 4096, 1, false}, 16, true}, {{0, 15, 4097, 1, false}, 16, false},
        {{0, 15, 16, 0, false}, 16, false},  {{0, 0, 16, 1, false}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Hex(c.settings.First) + ".." + Hex(c.settings.Last) + " pieces " +
                     std::to_string(c.settings.Pieces) + " smallest " + std::to_string(c.settings.Smallest));
        EXPECT_EQ(!CheckHuntSettings(c.settings, c.length).has_value(), c.ok);
    }
}

}  // namespace
}  // namespace tarvis
