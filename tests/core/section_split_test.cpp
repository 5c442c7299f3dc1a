#include "core/section_split.h"

// Std
#include <cstdint>
#include <limits>
#include <string>
// GoogleTest
#include <gtest/gtest.h>

namespace tarvis {
namespace {

// Appended piece by piece: GCC 12 at -O3 warns wrongly about a chain of string sums.
std::string Text(IndexRange r) {
    std::string out = std::to_string(r.first);
    out += '-';
    out += std::to_string(r.last);
    return out;
}

// Every piece a walk visits, "first-last" each, from `from` until the walk stops.
template <typename Step>
std::string Walk(IndexRange from, Step step) {
    std::string out = Text(from);
    for (std::optional<IndexRange> r = step(from); r; r = step(*r)) {
        out += ' ';
        out += Text(*r);
    }
    return out;
}

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

struct SplitCase {
    IndexRange section;
    std::int32_t pieces;
    std::int32_t pieceLength;
    const char* walk;  // the first piece and every "next" after it
};

void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << Text(c.section) << " in " << c.pieces;
}

class SplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, FirstPieceLengthAndWalkStayInsideTheSection) {
    const SplitCase& c = GetParam();
    const SectionSplit split = SplitSection(c.section, c.pieces);
    EXPECT_EQ(split.pieceLength, c.pieceLength);
    EXPECT_EQ(
        Walk(split.firstPiece, [&](IndexRange r) { return NextPiece(r, split.pieceLength, c.section); }),
        c.walk);
}

INSTANTIATE_TEST_SUITE_P(
    Sections, SplitTest,
    ::testing::Values(SplitCase{{0, 9}, 2, 5, "0-4 5-9"},              // divides evenly
                      SplitCase{{0, 9}, 4, 3, "0-2 3-5 6-8 9-9"},      // rounded up, short last piece
                      SplitCase{{10, 19}, 3, 4, "10-13 14-17 18-19"},  // not at the file's start
                      SplitCase{{16, 31},
                                16,
                                1,
                                "16-16 17-17 18-18 19-19 20-20 21-21 22-22 23-23 24-24 "
                                "25-25 26-26 27-27 28-28 29-29 30-30 31-31"},
                      SplitCase{{100, 104}, 16, 1, "100-100 101-101 102-102 103-103 104-104"},  // fewer bytes
                      SplitCase{{7, 7}, 4096, 1, "7-7"},                                        // one byte
                      SplitCase{{4096, 8191}, 2, 2048, "4096-6143 6144-8191"},
                      // The largest section: no sum may wrap.
                      SplitCase{{0, kMax}, 2, 1073741824, "0-1073741823 1073741824-2147483647"},
                      SplitCase{{kMax - 4, kMax}, 2, 3, "2147483643-2147483645 2147483646-2147483647"}));

TEST(PieceWalkTest, AChangedStepStillStopsAtTheSectionEnd) {
    const IndexRange section{0, 9};
    EXPECT_EQ(Walk({0, 2}, [&](IndexRange r) { return NextPiece(r, 5, section); }), "0-2 3-7 8-9");
}

TEST(PieceWalkTest, BackwardsStopsAtTheSectionStart) {
    const IndexRange section{20, 29};
    EXPECT_EQ(Walk({26, 28}, [&](IndexRange r) { return PreviousPiece(r, 3, section); }),
              "26-28 23-25 20-22");
    // A range that starts inside the first piece goes back to the section's start only.
    EXPECT_EQ(Walk({21, 23}, [&](IndexRange r) { return PreviousPiece(r, 3, section); }), "21-23 20-20");
}

}  // namespace
}  // namespace tarvis
