// The byte frequency analysis without its window: its range following the
// session's, the counts across activations and releases, and the ranges it
// refuses.

// lib
#include "session/frequency_analysis.h"
#include "session/session.h"
#include "tests/session/opened_session.h"
// Std
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvis {
namespace {

// 7, 7, 8 at 0x10, the rest 0x20.
std::vector<std::uint8_t> Image() {
    std::vector<std::uint8_t> bytes(0x40, 0x20);
    bytes[0x10] = bytes[0x11] = 7;
    bytes[0x12] = 8;
    return bytes;
}

class FrequencyAnalysisTest : public testing_support::OpenedSession {
protected:
    void SetUp() override {
        Open(Image());
        QObject::connect(&analysis, &FrequencyAnalysis::rangeChanged,
                         [this](std::int32_t first, std::int32_t last) {
                             events.push_back("range " + std::to_string(first) + ".." + std::to_string(last));
                         });
        QObject::connect(&analysis, &FrequencyAnalysis::analysed, Note("analysed"));
        QObject::connect(&analysis, &FrequencyAnalysis::resultDropped, Note("dropped"));
    }

    FrequencyAnalysis analysis{session};
};

// The range follows the session's; an activation takes the session's range
// again after the window set another.
TEST_F(FrequencyAnalysisTest, RangeFollowsTheSession) {
    session.setRange(0x10, 0x1F);
    EXPECT_EQ(analysis.rangeFirst(), 0x10);
    EXPECT_EQ(analysis.rangeLast(), 0x1F);
    session.setRange(0x10, 0x1F);
    analysis.setRange(0x20, 0x30);
    EXPECT_EQ(events, (std::vector<std::string>{"range 16..31", "range 32..48"}));
    events.clear();
    analysis.activate();
    EXPECT_EQ(events, (std::vector<std::string>{"range 16..31", "dropped"}));
    EXPECT_EQ(analysis.rangeFirst(), 0x10);
}

// An activation drops the result but keeps the counts; a release drops the
// table and keeps the largest count until the next activation.
TEST_F(FrequencyAnalysisTest, CountsAcrossActivations) {
    EXPECT_EQ(analysis.maxFrequency(), 0);
    EXPECT_FALSE(analysis.hasResult());
    EXPECT_FALSE(analysis.table());
    analysis.activate();
    ASSERT_TRUE(analysis.table());
    EXPECT_EQ(analysis.maxFrequency(), -1);
    EXPECT_EQ((*analysis.table())[0x20].Count, 0);

    events.clear();
    EXPECT_EQ(analysis.analyse(0x10, 0x12), FrequencyAnalysis::Outcome::Counted);
    EXPECT_EQ(events, (std::vector<std::string>{"range 16..18", "analysed"}));
    EXPECT_TRUE(analysis.hasResult());
    EXPECT_EQ(analysis.analysedLength(), 3);
    EXPECT_EQ(analysis.maxFrequency(), 2);
    EXPECT_EQ((*analysis.table())[7].Count, 2);
    EXPECT_EQ((*analysis.table())[8].Count, 1);
    EXPECT_EQ((*analysis.table())[0x20].Count, 0);

    analysis.activate();
    EXPECT_FALSE(analysis.hasResult());
    EXPECT_EQ((*analysis.table())[7].Count, 2);
    EXPECT_EQ(analysis.analysedLength(), 3);

    analysis.release();
    EXPECT_FALSE(analysis.table());
    EXPECT_EQ(analysis.maxFrequency(), -1);
    analysis.activate();
    ASSERT_TRUE(analysis.table());
    EXPECT_EQ((*analysis.table())[7].Count, 0);

    // The whole file, its last byte included.
    EXPECT_EQ(analysis.analyse(0, 0x3F), FrequencyAnalysis::Outcome::Counted);
    EXPECT_EQ(analysis.maxFrequency(), 0x3D);
}

// A reversed range or one past the file's end changes nothing and says nothing.
TEST_F(FrequencyAnalysisTest, RefusedRanges) {
    analysis.activate();
    ASSERT_EQ(analysis.analyse(0x10, 0x12), FrequencyAnalysis::Outcome::Counted);
    const struct {
        std::int32_t first, last;
        FrequencyAnalysis::Outcome outcome;
    } cases[] = {
        {0x13, 0x12, FrequencyAnalysis::Outcome::Reversed},
        {0x3F, 0, FrequencyAnalysis::Outcome::Reversed},
        {0x30, 0x40, FrequencyAnalysis::Outcome::PastEnd},
        {-1, 0x10, FrequencyAnalysis::Outcome::PastEnd},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + ".." + std::to_string(c.last));
        events.clear();
        EXPECT_EQ(analysis.analyse(c.first, c.last), c.outcome);
        EXPECT_TRUE(events.empty());
        EXPECT_EQ(analysis.rangeFirst(), 0x10);
        EXPECT_EQ(analysis.rangeLast(), 0x12);
        EXPECT_EQ(analysis.maxFrequency(), 2);
        EXPECT_EQ(analysis.analysedLength(), 3);
    }
}

}  // namespace
}  // namespace tarvis
