// lib
#include "sectionmap/map_layout.h"
#include "tests/sectionmap/map_notation.h"

// Std
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace tarvis {
namespace {

using test::ParseMap;

std::string RowsOf(const std::vector<std::uint16_t>& rows) {
    std::string text;
    for (const std::uint16_t row : rows) {
        if (!text.empty()) text += ' ';
        text += std::to_string(row);
    }
    return text;
}

TEST(BarLayoutTest, BarHeightIsWholeTwentieths) {
    // The step lies between 633 and 634: a bar of 620 needs a panel 14 pixels taller, and anything
    // less falls back to 600.
    const struct { int panel, bar; } cases[] = {{620, 600}, {633, 600}, {634, 620}, {664, 640}, {1000, 980}};
    for (const auto& c : cases) EXPECT_EQ(BarHeight(c.panel), c.bar) << c.panel;
}

TEST(BarLayoutTest, RowsOfBoundaries) {
    const struct {
        const char* what;
        int B;
        const char* map;
        const char* rows;
    } cases[] = {
        {"initial map", 600, "0:0 1000:77", "9 608"},
        {"end entry on the frame row", 620, "0:0 400:1 12345:77", "9 29 628"},
        // 5990 bytes over 599 rows: ten bytes a row.
        {"two boundaries on one row", 600, "0:0 1000:1 1004:2 5990:77", "9 108 109 608"},
        {"three on one row still share", 600, "0:0 1000:1 1002:2 1004:3 5990:77", "9 108 108 109 608"},
        {"halves go to even", 600, "0:0 1005:1 1015:2 5990:77", "9 109 111 608"},
        {"short sections lift the first row", 640, "0:0 10:1 26:2 40000:3 100000:77", "8 8 9 265 648"},
        {"one-byte file", 600, "0:0 1:77", "9 608"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RowsOf(DiagramBarRows(ParseMap(c.map), c.B)), c.rows) << c.what;
    }
}

TEST(BarLayoutTest, SectionAtBarY) {
    const auto plain = DiagramBarRows(ParseMap("0:0 1000:1 3000:2 5990:77"), 600);   // rows 9 109 309 608
    const auto shared = DiagramBarRows(ParseMap("0:0 1000:1 1004:2 5990:77"), 600);  // rows 9 108 109 608
    const struct {
        const std::vector<std::uint16_t>* map;
        int y;
        std::int32_t section;
    } cases[] = {
        {&plain, -5, 0},   {&plain, 0, 0},    {&plain, 108, 0},  {&plain, 109, 1},
        {&plain, 308, 1},  {&plain, 309, 2},  {&plain, 607, 2},  {&plain, 900, 2},
        {&shared, 107, 0}, {&shared, 108, 1}, {&shared, 109, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SectionAtBarY(*c.map, c.y), c.section) << RowsOf(*c.map) << " y " << c.y;
}

TEST(BarLayoutTest, ScaleTicks) {
    // Tick t lies at 8 + (t + 1) * B / 20, so for B 600 the first is at 38 and the last at 608. In
    // these cases the even ticks start five pixels further right than the odd ones, and dx is
    // added to both.
    const struct {
        int B, dx;
        std::size_t tick;
        BarTick expected;
    } cases[] = {
        {600, 0, 0, {38, 63}},   {600, 0, 1, {68, 58}}, {600, 0, 18, {578, 63}}, {600, 0, 19, {608, 58}},
        {620, 0, 19, {628, 58}}, {640, 1, 0, {40, 64}}, {640, 1, 19, {648, 59}},
    };
    for (const auto& c : cases) {
        const BarTick t = BarScaleTicks(c.B, c.dx)[c.tick];
        EXPECT_EQ(t.Y, c.expected.Y) << "B " << c.B << " tick " << c.tick;
        EXPECT_EQ(t.Left, c.expected.Left) << "B " << c.B << " tick " << c.tick;
    }
    EXPECT_EQ(BarHalfMarkY(600), 308);
}

TEST(ListLayoutTest, Geometry) {
    // Here n counts entries, one more than the sections. Each section takes 34 pixels and the
    // margins 16 together, so 18 entries give 17 * 34 + 16 = 594.
    const struct {
        std::int64_t n, height, lastRowTop;
    } cases[] = {{2, 50, 8}, {18, 594, 552}, {19, 628, 586}, {1000000, 33999982, 33999940}};
    for (const auto& c : cases) {
        EXPECT_EQ(ListHeight(c.n), c.height) << c.n;
        // The last entry only closes the map, so the last section has the index n - 2.
        EXPECT_EQ(ListRowTop(c.n - 2), c.lastRowTop) << c.n;
    }
}

TEST(ListLayoutTest, SectionAtListY) {
    // Section 0 reaches from anywhere above down to 41, and each next one starts 34 pixels lower,
    // at 42, 76 and 110. With two entries there is one section, and every y gives 0.
    const struct {
        std::int32_t n;
        std::int64_t y;
        std::int32_t section;
    } cases[] = {
        {2, -3, 0},
        {2, 41, 0},
        {2, 42, 0},
        {2, 900, 0},
        {5, 41, 0},
        {5, 42, 1},
        {5, 75, 1},
        {5, 76, 2},
        {5, 109, 2},
        {5, 110, 3},
        {5, 143, 3},
        {5, 5000, 3},
        {1000000, 34LL * 500000 + 8, 500000},
        {1000000, 34LL * 999998 + 8, 999998},
    };
    for (const auto& c : cases) EXPECT_EQ(SectionAtListY(c.n, c.y), c.section) << "n " << c.n << " y " << c.y;
}

// One list laid out in a client area of a given height, with the values expected from the scroll
// bar. The last three are 0 where the list fits; maximum and page are then not compared.
struct ScrollLayoutCase {
    const char* what;
    std::int32_t n;
    int client;
    std::int64_t position;  // kept from the layout before
    bool visible;
    // The maximum is the list height minus one, and the furthest position is the height minus the
    // client height. For 19 entries and a client of 619 that is 627 and 628 - 619 = 9, so a kept
    // position of 50 comes back to 9.
    std::int64_t newPosition, maximum, page;
};

TEST(ListLayoutTest, ScrollBarLayout) {
    const ScrollLayoutCase cases[] = {
        {"17 sections fit", 18, 616, 0, false, 0, 0, 0},
        {"17 sections fit the taller client", 18, 619, 0, false, 0, 0, 0},
        {"a fitting list scrolls home", 18, 616, 300, false, 0, 0, 0},
        {"18 sections do not fit", 19, 616, 0, true, 0, 627, 616},
        {"18 sections, taller client", 19, 619, 0, true, 0, 627, 619},
        {"kept position within range", 19, 619, 5, true, 5, 627, 619},
        {"kept position pulled back", 19, 619, 50, true, 9, 627, 619},
        {"long list keeps its place", 100, 616, 1000, true, 1000, 3381, 616},
        {"shorter map pulls back", 30, 616, 2766, true, 386, 1001, 616},
    };
    for (const auto& c : cases) {
        ListScrollBar bar;
        // Starts out visible, so a list that fits has to switch the bar off and not just leave it
        // alone.
        bar.Visible = true;
        bar.Position = c.position;
        LayoutListScrollBar(bar, ListHeight(c.n), c.client);
        EXPECT_EQ(bar.Visible, c.visible) << c.what;
        EXPECT_EQ(bar.Position, c.newPosition) << c.what;
        if (c.visible) {
            EXPECT_EQ(bar.Maximum, c.maximum) << c.what;
            EXPECT_EQ(bar.PageSize, c.page) << c.what;
            EXPECT_EQ(bar.LargeChange, c.page) << c.what;
        }
        // The result is the offset at which to draw the list, hence the minus sign.
        EXPECT_EQ(ClampScrollPosition(bar), -c.newPosition) << c.what;
    }
}

TEST(ListLayoutTest, ScrollToRow) {
    // A row counts as in sight with its margin of 8 pixels. Row 17 starts at 586 and needs the
    // page to reach 628, so the position becomes 628 - 616 = 12. Row 10 starts at 348, and a page
    // that lies below it moves up to 340.
    const struct {
        const char* what;
        std::int32_t n;
        std::int64_t position;
        std::int32_t row;
        std::int64_t expected;
    } cases[] = {
        {"first row in sight", 100, 0, 0, 0},
        {"last row fully in sight", 100, 0, 16, 0},
        {"row below the page ends it", 100, 0, 17, 12},
        {"last section", 100, 0, 98, 2766},
        {"row above the page starts it", 100, 1000, 10, 340},
        {"row within the page", 100, 1000, 30, 1000},
        {"list fits: no scroll bar", 10, 0, 8, 0},
    };
    for (const auto& c : cases) {
        ListScrollBar bar;
        LayoutListScrollBar(bar, ListHeight(c.n), 616);
        bar.Position = c.position;
        const bool moved = ScrollToRow(bar, c.row);
        EXPECT_EQ(bar.Position, c.expected) << c.what;
        // The return value must tell whether the position changed, not whether the row was found.
        EXPECT_EQ(moved, c.expected != c.position) << c.what;
    }
}

TEST(ViewTextTest, SectionNumbersEndNearTheirColumn) {
    // Each further digit moves the start 6 pixels left: 22 for one digit, 16 for two, and 22 - 5 *
    // 6 = -8 for six. A negative x is a proper result.
    const struct {
        std::int64_t number;
        int dx, x;
    } numbers[] = {{1, 0, 22}, {9, 0, 22}, {10, 0, 16}, {100000, 0, -8}, {1, 1, 23}};
    for (const auto& c : numbers) EXPECT_EQ(SectionNumberX(c.number, c.dx), c.x) << c.number;
}

// Rows as the plain rule gives them: one division per boundary.
std::vector<std::uint16_t> PlainRows(const TDiagram& map, int B) {
    const std::int32_t length = map.back().Start;
    // B rows have B - 1 steps between them, which puts the closing entry exactly on the last row,
    // B + 8.
    const double scale = static_cast<double>(length) / static_cast<double>(B - 1);
    std::vector<std::uint16_t> rows(map.size());
    rows[0] = 9;
    for (std::size_t i = 1; i < map.size(); ++i) {
        rows[i] = BarRow(map[i].Start, scale);
        // Only the entry just before is lifted, and only once. Three boundaries on row 109
        // therefore end as 108, 108, 109, not as three different rows.
        if (rows[i] <= rows[i - 1]) --rows[i - 1];
    }
    return rows;
}

// The layout finds most rows by comparing starts with the first start of the
// next row; it must give the rows of a division per boundary, for crowds of
// boundaries on a row, for sparse maps, for files near 2 GiB and for files
// shorter than the bar; and the halving hit-test must answer as the walk.
TEST(BarLayoutTest, RowsWithoutDivisionsMatchThePlainRule) {
    const struct {
        std::int32_t length;
        int B;
        int entries;
    } cases[] = {
        {100, 600, 40},
        {599, 600, 300},
        {5990, 600, 3000},
        {1000000, 640, 200000},
        {2147483647, 620, 100000},
        {2147483647, 1980, 50},
        {123456789, 640, 1000000},
        {16, 640, 15},
    };
    std::mt19937 rng(7);
    for (const auto& c : cases) {
        std::uniform_int_distribution<std::int32_t> pick(1, c.length - 1);
        std::vector<std::int32_t> starts(static_cast<std::size_t>(std::min(c.entries, c.length - 1)));
        for (auto& s : starts) s = pick(rng);
        std::sort(starts.begin(), starts.end());
        starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
        TDiagram map{{0, 0}};
        for (std::int32_t s : starts) map.push_back({s, 1});
        map.push_back({c.length, EndCode});

        const std::vector<std::uint16_t> rows = DiagramBarRows(map, c.B);
        const std::vector<std::uint16_t> plain = PlainRows(map, c.B);
        std::size_t mismatches = 0;
        for (std::size_t i = 0; i < map.size(); ++i) mismatches += rows[i] != plain[i];
        EXPECT_EQ(mismatches, 0u) << "length " << c.length << " B " << c.B;
        EXPECT_EQ(rows.back(), c.B + 8);

        for (int y = -1; y <= c.B + 10; ++y) {
            std::int32_t walked = 0;
            for (std::int64_t i = static_cast<std::int64_t>(map.size()) - 2; i >= 1; --i)
                if (y >= rows[static_cast<std::size_t>(i)]) {
                    walked = static_cast<std::int32_t>(i);
                    break;
                }
            ASSERT_EQ(SectionAtBarY(rows, y), walked) << "length " << c.length << " y " << y;
        }
    }
}

// A change laid out alone gives the rows of laying out the whole map: for
// verdicts that split, join, end at the file's end or change nothing, on
// crowded, sparse and degenerate bars; and a change the rows cannot follow
// (another bar height, another length, rows of some other map) is refused.
TEST(BarLayoutTest, ChangeLaidOutAloneAsTheWholeMap) {
    const struct {
        std::int32_t length;
        int B;
        int verdicts;
    } cases[] = {{64, 600, 300},
                 {5990, 600, 400},
                 {100000, 640, 400},
                 {2147483647, 620, 200},
                 // Bars with no scale to lay out by rows.
                 {5990, 1, 100},
                 {5990, 0, 100}};
    std::mt19937 rng(11);
    for (const auto& c : cases) {
        SectionMap map;
        map.InitialMap(c.length);
        BarRowLayout rows;
        const auto startAt = [&map](std::size_t i) { return map.Diagram[i].Start; };
        rows.LayoutAll(map.Diagram.size(), startAt, c.B);
        for (int v = 0; v < c.verdicts; ++v) {
            // Short ranges mostly, so that crowds of boundaries build up on rows.
            const std::int32_t span = std::max<std::int32_t>(1, c.length / (v % 3 == 0 ? 7 : 5000));
            const std::int32_t first = std::uniform_int_distribution<std::int32_t>(0, c.length - 1)(rng);
            // In 64 bits: near the end of the longest map the sum passes the int32 range.
            const auto last = static_cast<std::int32_t>(std::min<std::int64_t>(
                c.length - 1,
                std::int64_t{first} + std::uniform_int_distribution<std::int32_t>(0, span)(rng)));
            const MapSplice change = map.MergeVerdict(first, last, static_cast<std::uint8_t>(1 + rng() % 3));
            ASSERT_TRUE(rows.LayoutChange(change, map.Diagram.size(), startAt, c.B))
                << c.length << " verdict " << v;
            ASSERT_EQ(rows.Rows(), DiagramBarRows(map.Diagram, c.B)) << c.length << " verdict " << v;
        }
        const MapSplice none{0, 0, 0};
        EXPECT_FALSE(rows.LayoutChange(none, map.Diagram.size(), startAt, c.B + 20));
        EXPECT_FALSE(rows.LayoutChange(none, map.Diagram.size() + 1, startAt, c.B));
        EXPECT_FALSE(rows.LayoutChange(MapSplice::Whole(map.Diagram.size(), map.Diagram.size()),
                                       map.Diagram.size(), startAt, c.B));
        EXPECT_TRUE(rows.LayoutChange(none, map.Diagram.size(), startAt, c.B));
    }
}

// The same on a map of some seventy thousand entries, a hundred and more to a
// row, under short verdicts and ones that take thousands of entries out.
TEST(BarLayoutTest, ChangesOfALargeMapLaidOutAsTheWholeMap) {
    std::mt19937 rng(23);
    TDiagram diagram;
    std::int32_t start = 0;
    for (std::uint8_t code = 0; start < 1500000;
         code = static_cast<std::uint8_t>((code + 1 + rng() % 6) % 7)) {
        diagram.push_back({start, code});
        start += 1 + static_cast<std::int32_t>(rng() % 40);
    }
    diagram.push_back({start, EndCode});
    const std::int32_t length = start;
    SectionMap map;
    map.Replace(std::move(diagram));
    const int B = 600;
    BarRowLayout rows;
    const auto startAt = [&map](std::size_t i) { return map.Diagram[i].Start; };
    rows.LayoutAll(map.Diagram.size(), startAt, B);
    ASSERT_EQ(rows.Rows(), DiagramBarRows(map.Diagram, B));
    for (int v = 0; v < 80; ++v) {
        const std::int32_t first = std::uniform_int_distribution<std::int32_t>(0, length - 1)(rng);
        const std::int32_t span = v % 4 == 0 ? 100000 : 50;
        const std::int32_t last =
            std::min(length - 1, first + std::uniform_int_distribution<std::int32_t>(0, span)(rng));
        const MapSplice change = map.MergeVerdict(first, last, static_cast<std::uint8_t>(1 + rng() % 7));
        ASSERT_TRUE(rows.LayoutChange(change, map.Diagram.size(), startAt, B)) << "verdict " << v;
        ASSERT_EQ(rows.Rows(), DiagramBarRows(map.Diagram, B)) << "verdict " << v;
    }
}

// The scroll bar's units: one pixel each while the list's range fits, more
// beyond, with both ends and every exact position kept.
TEST(ListLayoutTest, ScrollBarUnits) {
    // The scale is the number of list pixels one unit stands for. With 100 entries the furthest
    // position is 3382 - 616 = 2766; two pixels a unit would need 1383 units, over the limit of
    // 1000, so three are used and 922 are enough.
    const struct {
        std::int64_t n;
        std::int64_t limit;
        std::int64_t scale;
    } cases[] = {
        {19, ScrollBarUnitLimit, 1},
        {1000000, ScrollBarUnitLimit, 1},
        {63161285, ScrollBarUnitLimit, 2},  // list height past 2^31
        {std::int64_t{1} << 27, ScrollBarUnitLimit, 5},
        {100, 1000, 3},
    };
    for (const auto& c : cases) {
        ListScrollBar bar;
        LayoutListScrollBar(bar, ListHeight(c.n), 616);
        const ScrollBarUnits u = ScrollBarUnitsFor(bar, c.limit);
        const std::int64_t maxPosition = ListHeight(c.n) - 616;
        EXPECT_EQ(u.Scale, c.scale) << c.n;
        EXPECT_EQ(u.MaxPosition, maxPosition) << c.n;
        EXPECT_LE(u.Maximum, c.limit) << c.n;
        // Widened before multiplying, since the product goes past 32 bits for the longest lists.
        EXPECT_GE(std::int64_t{u.Maximum} * u.Scale, maxPosition) << c.n;
        // Units times scale may overshoot the true end. At scale 5 a range of 4563402118 pixels is
        // not a multiple of five, so the last unit has to be cut to the exact end.
        EXPECT_EQ(u.ToPosition(u.Maximum), maxPosition) << c.n;
        EXPECT_EQ(u.ToValue(maxPosition), u.Maximum) << c.n;
        EXPECT_EQ(u.ToPosition(0), 0) << c.n;
        // Both steps shrink with the scale but never reach 0. At scale 3 the page of 616 becomes
        // 205 and the line step of 17 becomes 5.
        EXPECT_EQ(u.PageStep, std::max<std::int64_t>(1, 616 / c.scale)) << c.n;
        EXPECT_EQ(u.SingleStep, std::max<std::int64_t>(1, 17 / c.scale)) << c.n;
        // Every value stands for a position that maps back to it.
        for (int v : {0, 1, u.Maximum / 2, u.Maximum - 1, u.Maximum})
            EXPECT_EQ(u.ToValue(u.ToPosition(v)), v) << c.n;
        // Only here does each position have a value of its own. At a larger scale several
        // positions share one, so just the way from value to position and back is exact.
        if (c.scale == 1) {
            for (std::int64_t p : {std::int64_t{0}, maxPosition / 2, maxPosition - 1})
                EXPECT_EQ(u.ToValue(p), p);
        }
    }
}

}  // namespace
}  // namespace tarvis
