// The pattern analysis without its window: the scan of the opened file, the
// filters and the map they give, the signals that say so, the release and the
// transfer onto the session's map.

// lib
#include "session/pattern_analysis.h"
#include "session/session.h"
#include "tests/analysers/byte_text.h"
#include "tests/sectionmap/map_notation.h"
#include "tests/session/opened_session.h"
// Std
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace tarvis {
namespace {

// "first..last:code" of the entries before the end entry.
std::string ShowText(const TArrayShow& show) {
    std::ostringstream out;
    for (std::size_t i = 0; i + 1 < show.size(); ++i)
        out << (i ? " " : "") << show[i].Start << ".." << show[i].Last << ":" << int{show[i].Code};
    return out.str();
}

// Filler bytes that hold no run, then runs: equal 30 at 20, equal 40 at 70,
// alternating 40 at 130, rising 20 at 190; 220 bytes.
std::vector<std::uint8_t> Image() {
    return testing::ParseBytes(
        "00.25.4A.6F.94.B9.DE.03.28.4D.72.97.BC.E1.06.2B.50.75.9A.BF AA*30 "
        "00.25.4A.6F.94.B9.DE.03.28.4D.72.97.BC.E1.06.2B.50.75.9A.BF 55*40 "
        "00.25.4A.6F.94.B9.DE.03.28.4D.72.97.BC.E1.06.2B.50.75.9A.BF 31.C4*20 "
        "00.25.4A.6F.94.B9.DE.03.28.4D.72.97.BC.E1.06.2B.50.75.9A.BF 40..53 "
        "00.25.4A.6F.94.B9.DE.03.28.4D");
}

class PatternAnalysisTest : public testing_support::OpenedSession {
protected:
    void SetUp() override {
        Open(Image());
        QObject::connect(&analysis, &PatternAnalysis::scanned, Note("scanned"));
        QObject::connect(&analysis, &PatternAnalysis::minimumLengthChanged,
                         [this](int kind) { events.push_back("minimum " + std::to_string(kind)); });
        QObject::connect(&analysis, &PatternAnalysis::mapChanged, Note("map"));
        analysis.setFilters({KindFilter{true, 32, 5}, KindFilter{true, 32, 6}, KindFilter{true, 32, 7}});
        events.clear();
    }

    std::string Shown() const { return ShowText(analysis.map().Entries()); }

    PatternAnalysis analysis{session};
};

TEST_F(PatternAnalysisTest, ScanKeepsTheFilters) {
    EXPECT_EQ(analysis.map().EntryCount(), 0);
    analysis.scan();
    EXPECT_EQ(events, (std::vector<std::string>{"scanned", "map"}));
    EXPECT_EQ(analysis.fileLength(), 220);
    ASSERT_EQ(analysis.runs().size(), 4u);
    EXPECT_EQ(analysis.longest(1), 40);
    EXPECT_EQ(analysis.longest(2), 40);
    EXPECT_EQ(analysis.longest(3), 20);
    EXPECT_TRUE(analysis.found(3));
    EXPECT_EQ(analysis.filter(1).MinimumLength, 32);
    // The equal run of 30 and the rising one of 20 are under the minimum of 32.
    EXPECT_EQ(Shown(), "0..69:0 70..109:5 110..129:0 130..169:6 170..219:0");
    EXPECT_EQ(analysis.totals(1), (RunLengthTable::Totals{1, 40}));
    EXPECT_EQ(analysis.statistics(1, ','),
              "Минимальная длина отрезка: 32 d   = 20 h\r\rКоличество таковых отрезков: 1\rСуммарная длина в "
              "байтах: 40 d   = 28 h\rВ процентах от длины файла: 18,18%");
}

// Each change of a filter, the signals it gives and the map after it; a
// filter set to what it is says nothing.
TEST_F(PatternAnalysisTest, FiltersChangeTheMap) {
    analysis.scan();
    const struct {
        const char* what;
        std::function<void()> change;
        std::vector<std::string> events;
        const char* map;
    } steps[] = {
        {"equal runs from 16",
         [&] { analysis.setMinimumLength(1, 16); },
         {"minimum 1", "map"},
         "0..19:0 20..49:5 50..69:0 70..109:5 110..129:0 130..169:6 170..219:0"},
        {"the same again", [&] { analysis.setMinimumLength(1, 16); }, {}, nullptr},
        {"rising from 20",
         [&] { analysis.setMinimumLength(3, 20); },
         {"minimum 3", "map"},
         "0..19:0 20..49:5 50..69:0 70..109:5 110..129:0 130..169:6 170..189:0 190..209:7 210..219:0"},
        {"equal in code 4",
         [&] { analysis.setCode(1, 4); },
         {"map"},
         "0..19:0 20..49:4 50..69:0 70..109:4 110..129:0 130..169:6 170..189:0 190..209:7 210..219:0"},
        {"alternating hidden",
         [&] { analysis.setShown(2, false); },
         {"map"},
         "0..19:0 20..49:4 50..69:0 70..109:4 110..189:0 190..209:7 210..219:0"},
        {"equal up to 40",
         [&] { analysis.setMinimumLength(1, 40); },
         {"minimum 1", "map"},
         "0..69:0 70..109:4 110..189:0 190..209:7 210..219:0"},
        {"everything hidden",
         [&] {
             analysis.setFilters(
                 {KindFilter{false, 40, 4}, KindFilter{false, 32, 6}, KindFilter{false, 16, 7}});
         },
         {"minimum 3", "map"},
         "0..219:0"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        events.clear();
        const std::string before = Shown();
        s.change();
        EXPECT_EQ(events, s.events);
        EXPECT_EQ(Shown(), s.map ? s.map : before);
        EXPECT_EQ(analysis.map().Entries(), BuildShow(analysis.runs(), 220, analysis.filters()));
    }
}

// Released, the runs and the map are gone and the filters stay for the next scan.
TEST_F(PatternAnalysisTest, ReleaseKeepsTheFilters) {
    analysis.scan();
    analysis.setMinimumLength(1, 16);
    events.clear();
    analysis.release();
    EXPECT_EQ(events, (std::vector<std::string>{"map"}));
    EXPECT_TRUE(analysis.runs().empty());
    EXPECT_EQ(analysis.map().EntryCount(), 0);
    EXPECT_EQ(analysis.filter(1).MinimumLength, 16);
    analysis.scan();
    EXPECT_EQ(Shown(), "0..19:0 20..49:5 50..69:0 70..109:5 110..129:0 130..169:6 170..219:0");
}

// The transfer passes the session's map change: runs take their codes, gaps
// keep the verdicts, the current section becomes the first.
TEST_F(PatternAnalysisTest, TransferLaysTheMapOverTheSessionsMap) {
    session.changeMap(MapChange::Verdict, [](SectionMap& m) {
        m.MergeVerdict(100, 139, 2);
        m.CurrentSection = 2;
    });
    std::vector<MapChange> changes;
    QObject::connect(&session, &Session::mapChanged, [&](MapChange why) { changes.push_back(why); });
    analysis.scan();
    analysis.transfer();
    EXPECT_EQ(changes, (std::vector<MapChange>{MapChange::Transferred}));
    EXPECT_EQ(test::PrintMap(session.map().Diagram), "0:0 70:5 110:2 130:6 170:0 220:77");
    EXPECT_EQ(session.map().CurrentSection, 0);
}

}  // namespace
}  // namespace tarvis
