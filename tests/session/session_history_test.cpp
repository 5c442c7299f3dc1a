// The map's history and the map kept for the next run, as the session runs
// them: every change but the open's is a step, and the next run of the same
// file is offered the last map.

// lib
#include "sectionmap/kept_map.h"
#include "session/session.h"
#include "session/settings_file.h"
#include "tests/core/temp_dir.h"
#include "tests/sectionmap/map_notation.h"
// Qt
#include <QFile>
// Std
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tarvis {
namespace {

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;
using Bytes = std::vector<std::uint8_t>;

std::string MapText(const SectionMap& map) {
    return test::PrintMap(map.Diagram);
}

TDiagram Map(std::initializer_list<std::pair<std::int32_t, std::uint8_t>> entries) {
    TDiagram d;
    for (const auto& [start, code] : entries) d.push_back({start, code});
    return d;
}

// A cycle over first..last with every byte increased, answered with code.
CycleResult Verdict(Session& session, std::int32_t first, std::int32_t last, std::uint8_t code) {
    CorruptionSettings s;
    s.First = first;
    s.Last = last;
    s.Filter = ValueFilter::All;
    s.ValueHigh = 255;
    s.Rule = ReplaceRule::Increase;
    s.Amount = 1;
    CycleUser user;
    user.askVerdict = [code](const VerdictQuestion&) { return code; };
    return session.runCycle(s, true, user);
}

class SessionHistoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test is the first run on its files.
        std::filesystem::remove_all(KeptMapFolder());
        QFile::remove(SettingsFilePath());
        for (int i = 0; i < 64; ++i) original.push_back(static_cast<std::uint8_t>(i));
        WriteFile(path, original);
    }

    TempDir dir;
    std::string path = dir.File("image.bin");
    Bytes original;
};

TEST_F(SessionHistoryTest, EveryKindOfChangeIsUndoneAndRedone) {
    Session session;
    ASSERT_TRUE(session.openStudyFile(path).ok());
    EXPECT_FALSE(session.canUndoMapChange());
    std::vector<std::string> states{MapText(session.map())};
    Verdict(session, 0x10, 0x1F, 1);
    states.push_back(MapText(session.map()));
    session.replaceMap(Map({{0, 0}, {8, 5}, {24, 0}, {64, 77}}), 0, MapChange::Transferred);
    states.push_back(MapText(session.map()));
    session.replaceMap(Map({{0, 4}, {40, 2}, {64, 77}}), 0, MapChange::Loaded);
    states.push_back(MapText(session.map()));
    // A verdict that changes nothing is no step.
    Verdict(session, 0x30, 0x33, 2);
    ASSERT_EQ(states, (std::vector<std::string>{"0:0 64:77", "0:0 16:1 32:0 64:77", "0:0 8:5 24:0 64:77",
                                                "0:4 40:2 64:77"}));

    std::vector<MapChange> changes;
    int historySignals = 0;
    QObject::connect(&session, &Session::mapChanged, [&](MapChange why) { changes.push_back(why); });
    QObject::connect(&session, &Session::mapHistoryChanged, [&] { ++historySignals; });
    for (std::size_t i = states.size() - 1; i > 0; --i) {
        ASSERT_TRUE(session.canUndoMapChange());
        session.undoMapChange();
        EXPECT_EQ(MapText(session.map()), states[i - 1]);
    }
    EXPECT_FALSE(session.canUndoMapChange());
    session.undoMapChange();  // nothing to take back: no signal
    EXPECT_EQ(changes, std::vector<MapChange>(3, MapChange::Undone));
    EXPECT_EQ(historySignals, 3);
    // The map only: the file holds its bytes as opened.
    EXPECT_EQ(ReadFile(path), original);

    for (std::size_t i = 1; i < states.size(); ++i) {
        ASSERT_TRUE(session.canRedoMapChange());
        session.redoMapChange();
        EXPECT_EQ(MapText(session.map()), states[i]);
    }
    EXPECT_FALSE(session.canRedoMapChange());
    EXPECT_EQ(changes.back(), MapChange::Redone);

    // The history belongs to the file that was open.
    session.undoMapChange();
    ASSERT_TRUE(session.openStudyFile(path).ok());
    EXPECT_FALSE(session.canUndoMapChange());
    EXPECT_FALSE(session.canRedoMapChange());
}

// Every change tells which entries it touched: the ones it put in place of
// those it took out, each step taken back the other way round, the open a
// new map altogether.
TEST_F(SessionHistoryTest, ChangesTellTheEntriesTheyTouched) {
    Session session;
    std::vector<std::string> told;
    QObject::connect(&session, &Session::mapChanged, [&](MapChange, const MapSplice& c) {
        told.push_back(std::to_string(c.First) + " -" + std::to_string(c.Removed) + " +" +
                       std::to_string(c.Inserted) + " " + MapText(session.map()));
    });
    ASSERT_TRUE(session.openStudyFile(path).ok());
    Verdict(session, 0x10, 0x1F, 1);  // splits the one section into three
    Verdict(session, 0x20, 0x3F, 1);  // joins the range to the section before it
    Verdict(session, 0x00, 0x03, 2);  // takes over the first entry and adds one
    Verdict(session, 0x01, 0x02, 2);  // inside a section of its code: no entry
    session.replaceMap(Map({{0, 2}, {4, 0}, {16, 5}, {64, 77}}), 0, MapChange::Loaded);
    session.undoMapChange();
    session.undoMapChange();
    session.redoMapChange();
    EXPECT_EQ(told, (std::vector<std::string>{
                        "0 -0 +2 0:0 64:77",
                        "1 -0 +2 0:0 16:1 32:0 64:77",
                        "2 -1 +0 0:0 16:1 64:77",
                        "0 -1 +2 0:2 4:0 16:1 64:77",
                        "1 -0 +0 0:2 4:0 16:1 64:77",
                        "2 -1 +1 0:2 4:0 16:5 64:77",
                        "2 -1 +1 0:2 4:0 16:1 64:77",
                        "0 -2 +1 0:0 16:1 64:77",
                        "0 -1 +2 0:2 4:0 16:1 64:77",
                    }));
}

// The last map of one run, with its undo, is what the next run is offered.
TEST_F(SessionHistoryTest, NextRunIsOfferedTheLastMapOnce) {
    {
        Session run;
        ASSERT_TRUE(run.openStudyFile(path).ok());
        EXPECT_FALSE(run.takeKeptMap());
        Verdict(run, 0x10, 0x1F, 1);
        Verdict(run, 0x20, 0x2F, 3);
        Verdict(run, 0x00, 0x03, 2);
        run.undoMapChange();
    }
    Session next;
    ASSERT_TRUE(next.openStudyFile(path).ok());
    EXPECT_EQ(MapText(next.map()), "0:0 64:77");
    auto kept = next.takeKeptMap();
    ASSERT_TRUE(kept);
    EXPECT_FALSE(next.takeKeptMap());
    EXPECT_EQ(kept->Answered, 2);
    EXPECT_TRUE(kept->SameBytes);
    next.replaceMap(std::move(kept->Diagram), 0, MapChange::Loaded);
    EXPECT_EQ(MapText(next.map()), "0:0 16:1 32:3 48:0 64:77");
    EXPECT_TRUE(next.canUndoMapChange());

    // Other bytes of the same length: offered, and said so.
    next.flushKeptMap();
    Bytes other = original;
    other[40] ^= 0xFF;
    WriteFile(path, other);
    Session third;
    ASSERT_TRUE(third.openStudyFile(path).ok());
    kept = third.takeKeptMap();
    ASSERT_TRUE(kept);
    EXPECT_FALSE(kept->SameBytes);
}

TEST_F(SessionHistoryTest, OpenedFilesHeadTheRecentFiles) {
    const std::string second = dir.File("second.bin");
    WriteFile(second, {1, 2, 3});
    {
        Session run;
        ASSERT_TRUE(run.openStudyFile(path).ok());
        ASSERT_TRUE(run.openStudyFile(second).ok());
        EXPECT_FALSE(run.openStudyFile(dir.File("missing.bin")).ok());
    }
    Session next;
    EXPECT_EQ(next.recentFiles(),
              (QStringList{QString::fromStdString(second), QString::fromStdString(path)}));
}

}  // namespace
}  // namespace tarvis
