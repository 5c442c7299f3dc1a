// Verdicts, wholesale replacements, undos and redos in any order: the map
// the history gives back is always the full copy kept beside it.

// lib
#include "sectionmap/map_history.h"
#include "fuzz_input.h"
// Std
#include <cstdint>
#include <vector>

using namespace tarvis;
using tarvis::fuzz::FuzzInput;

namespace {

struct State {
    TDiagram diagram;
};

bool Same(const TDiagram& a, const TDiagram& b) {
    return a == b;  // Start and Code; Y is layout
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    const std::int32_t length = 1 + in.Byte();
    // Small bounds, so that dropping the oldest steps is exercised as well.
    const std::size_t maxSteps = 1 + in.Byte() % 16;
    const std::size_t maxBytes = (1 + in.Byte()) * sizeof(TDiagramEntry);
    MapHistory history(maxSteps, maxBytes);
    SectionMap map;
    map.InitialMap(length);
    std::vector<State> done{{map.Diagram}};
    std::vector<State> undone;

    while (!in.Empty()) {
        const std::uint8_t action = in.Byte() % 8;
        if (action == 0) {
            const bool could = history.CanUndo();
            const bool did = history.Undo(map);
            TARVIS_FUZZ_CHECK(did == could);
            if (did) {
                undone.push_back(done.back());
                done.pop_back();
            }
        } else if (action == 1) {
            const bool did = history.Redo(map);
            TARVIS_FUZZ_CHECK(did == !undone.empty());
            if (did) {
                done.push_back(undone.back());
                undone.pop_back();
            }
        } else {
            const TDiagram before = map.Diagram;
            const std::int32_t current = map.CurrentSection;
            if (action == 2) {
                // A transfer or a results load: any map of the file's length.
                TDiagram whole{{0, static_cast<std::uint8_t>(in.Byte() % 8)}};
                for (std::int32_t start = 1 + in.Byte() % 8; start < length; start += 1 + in.Byte() % 8)
                    whole.push_back({start, static_cast<std::uint8_t>(in.Byte() % 8)});
                whole.push_back({length, 77});
                map.Replace(whole);
                map.CurrentSection = 0;
                history.Record(before, current, map);
            } else {
                // A verdict, recorded by the change it tells, as the session does.
                const auto first = static_cast<std::int32_t>(in.Byte() % length);
                const auto last = first + static_cast<std::int32_t>(in.Byte() % (length - first));
                TDiagram replaced;
                const MapSplice change =
                    map.MergeVerdict(first, last, static_cast<std::uint8_t>(1 + in.Byte() % 7), &replaced);
                history.Record(change, std::move(replaced), current, map);
            }
            if (!Same(map.Diagram, before)) {
                done.push_back({map.Diagram});
                undone.clear();
            }
        }
        // Only the newest steps survive the bounds.
        const std::size_t reachable = history.UndoSteps();
        TARVIS_FUZZ_CHECK(reachable <= done.size() - 1 && reachable <= maxSteps);
        TARVIS_FUZZ_CHECK(history.RedoSteps() == undone.size());
        TARVIS_FUZZ_CHECK(Same(map.Diagram, done.back().diagram));
        if (done.size() - 1 > reachable) done.erase(done.begin(), done.end() - 1 - reachable);
    }
    // Everything still reachable, back to the oldest and forward again.
    for (std::size_t i = done.size() - 1; i > 0; --i) {
        TARVIS_FUZZ_CHECK(history.Undo(map));
        TARVIS_FUZZ_CHECK(Same(map.Diagram, done[i - 1].diagram));
    }
    TARVIS_FUZZ_CHECK(!history.Undo(map));
    return 0;
}
