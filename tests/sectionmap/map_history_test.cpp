// lib
#include "sectionmap/map_history.h"
#include "tests/sectionmap/map_notation.h"

// Std
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace tarvis {
namespace {

using test::ParseMap;
using test::PrintMap;

struct Snapshot {
    std::string map;
    std::int32_t current;
    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

void PrintTo(const Snapshot& s, std::ostream* os) {
    *os << "\"" << s.map << "\" current " << s.current;
}

Snapshot Take(const SectionMap& m) {
    return {PrintMap(m.Diagram), m.CurrentSection};
}

// A change made through the history the way every writer of the map makes it.
template <class Change>
void Changed(MapHistory& history, SectionMap& map, Change change) {
    const TDiagram before = map.Diagram;
    const std::int32_t current = map.CurrentSection;
    change(map);
    history.Record(before, current, map);
}

// Verdicts, a wholesale replacement (a transfer or a results load) and more
// verdicts, taken back one by one to the open and brought back again.
TEST(MapHistoryTest, UndoAndRedoWalkEveryStateInOrder) {
    SectionMap map;
    map.InitialMap(100);
    MapHistory history;
    std::vector<Snapshot> states{Take(map)};
    const auto verdict = [&](std::int32_t first, std::int32_t last, std::uint8_t code) {
        Changed(history, map, [&](SectionMap& m) { m.MergeVerdict(first, last, code); });
        states.push_back(Take(map));
    };
    verdict(10, 19, 1);
    verdict(15, 34, 5);
    verdict(35, 99, 1);
    Changed(history, map, [](SectionMap& m) {
        m.Replace(ParseMap("0:3 5:2 50:7 60:0 100:77"));
        m.CurrentSection = 0;
    });
    states.push_back(Take(map));
    verdict(0, 9, 1);
    verdict(55, 55, 4);

    ASSERT_EQ(history.UndoSteps(), states.size() - 1);
    for (std::size_t i = states.size() - 1; i > 0; --i) {
        ASSERT_TRUE(history.Undo(map));
        EXPECT_EQ(Take(map), states[i - 1]) << "undo to state " << i - 1;
    }
    EXPECT_FALSE(history.CanUndo());
    EXPECT_FALSE(history.Undo(map));
    EXPECT_EQ(Take(map), states.front());
    for (std::size_t i = 1; i < states.size(); ++i) {
        ASSERT_TRUE(history.Redo(map));
        EXPECT_EQ(Take(map), states[i]) << "redo to state " << i;
    }
    EXPECT_FALSE(history.CanRedo());
    EXPECT_FALSE(history.Redo(map));
    EXPECT_EQ(Take(map), states.back());
}

// Random verdicts over a longer map, with undos and redos mixed in: the map
// always equals the state the same walk over full copies gives. (The current
// section of a verdict that changed no entry is not a step of its own, so
// only the entries are compared here.)
TEST(MapHistoryTest, MixedWalkMatchesFullCopies) {
    std::mt19937 rng(20091);
    SectionMap map;
    map.InitialMap(5000);
    MapHistory history(100000);
    std::vector<std::string> done{PrintMap(map.Diagram)};
    std::vector<std::string> undone;
    for (int i = 0; i < 3000; ++i) {
        const unsigned action = rng() % 10;
        if (action < 2) {
            ASSERT_EQ(history.Undo(map), done.size() > 1);
            if (done.size() > 1) {
                undone.push_back(done.back());
                done.pop_back();
            }
        } else if (action < 3) {
            ASSERT_EQ(history.Redo(map), !undone.empty());
            if (!undone.empty()) {
                done.push_back(undone.back());
                undone.pop_back();
            }
        } else {
            const auto first = static_cast<std::int32_t>(rng() % 5000);
            const auto last = std::min<std::int32_t>(4999, first + static_cast<std::int32_t>(rng() % 300));
            const auto code = static_cast<std::uint8_t>(1 + rng() % 7);
            Changed(history, map, [&](SectionMap& m) { m.MergeVerdict(first, last, code); });
            // A verdict that changes no entry is no step.
            if (PrintMap(map.Diagram) != done.back()) {
                done.push_back(PrintMap(map.Diagram));
                undone.clear();
            }
        }
        ASSERT_EQ(PrintMap(map.Diagram), done.back()) << "after action " << i;
        ASSERT_EQ(history.UndoSteps(), done.size() - 1);
        ASSERT_EQ(history.RedoSteps(), undone.size());
    }
}

TEST(MapHistoryTest, ChangeWithoutNewEntriesIsNoStep) {
    SectionMap map;
    map.Replace(ParseMap("0:0 10:1 20:0 100:77"));
    MapHistory history;
    Changed(history, map, [](SectionMap& m) { m.MergeVerdict(12, 15, 1); });
    EXPECT_EQ(PrintMap(map.Diagram), "0:0 10:1 20:0 100:77");
    EXPECT_FALSE(history.CanUndo());
}

TEST(MapHistoryTest, NewChangeAfterUndoDropsWhatWasUndone) {
    SectionMap map;
    map.InitialMap(100);
    MapHistory history;
    Changed(history, map, [](SectionMap& m) { m.MergeVerdict(10, 19, 1); });
    Changed(history, map, [](SectionMap& m) { m.MergeVerdict(30, 39, 2); });
    ASSERT_TRUE(history.Undo(map));
    Changed(history, map, [](SectionMap& m) { m.MergeVerdict(50, 59, 3); });
    EXPECT_FALSE(history.CanRedo());
    EXPECT_EQ(PrintMap(map.Diagram), "0:0 10:1 20:0 50:3 60:0 100:77");
    ASSERT_TRUE(history.Undo(map));
    ASSERT_TRUE(history.Undo(map));
    EXPECT_EQ(PrintMap(map.Diagram), "0:0 100:77");
}

// Both bounds drop the oldest steps first; what stays still undoes exactly.
TEST(MapHistoryTest, BoundsDropTheOldestSteps) {
    const struct {
        const char* name;
        std::size_t maxSteps;
        std::size_t maxBytes;
        std::size_t kept;
    } cases[] = {
        {"steps", 3, 1 << 20, 3},
        // Each of these verdicts puts two entries where there were none.
        {"bytes", 100, 2 * sizeof(TDiagramEntry) * 2, 2},
        {"a step larger than the whole budget", 100, sizeof(TDiagramEntry), 0},
    };
    for (const auto& c : cases) {
        SectionMap map;
        map.InitialMap(1000);
        MapHistory history(c.maxSteps, c.maxBytes);
        std::vector<std::string> states{PrintMap(map.Diagram)};
        for (std::int32_t i = 0; i < 5; ++i) {
            Changed(history, map, [i](SectionMap& m) { m.MergeVerdict(100 * i + 10, 100 * i + 19, 1); });
            states.push_back(PrintMap(map.Diagram));
        }
        EXPECT_EQ(history.UndoSteps(), c.kept) << c.name;
        EXPECT_LE(history.Bytes(), c.maxBytes) << c.name;
        while (history.Undo(map)) {
        }
        EXPECT_EQ(PrintMap(map.Diagram), states[states.size() - 1 - c.kept]) << c.name;
    }
}

TEST(MapHistoryTest, ClearForgetsEverything) {
    SectionMap map;
    map.InitialMap(100);
    MapHistory history;
    Changed(history, map, [](SectionMap& m) { m.MergeVerdict(10, 19, 1); });
    Changed(history, map, [](SectionMap& m) { m.MergeVerdict(30, 39, 2); });
    ASSERT_TRUE(history.Undo(map));
    history.Clear();
    EXPECT_FALSE(history.CanUndo());
    EXPECT_FALSE(history.CanRedo());
    EXPECT_EQ(history.Bytes(), 0u);
    const std::string now = PrintMap(map.Diagram);
    EXPECT_FALSE(history.Undo(map));
    EXPECT_FALSE(history.Redo(map));
    EXPECT_EQ(PrintMap(map.Diagram), now);
}

}  // namespace
}  // namespace tarvis
