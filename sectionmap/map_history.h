#pragma once
// The undo and redo history of a section map. Each step keeps only what a
// change replaced and what it put there, as the change itself says: a
// verdict on a long map thus costs a few entries, a transfer or a results
// load at most both maps, and recording a step never reads the whole map.

// lib
#include "sectionmap/section_map.h"

// Std
#include <cstddef>
#include <cstdint>
#include <deque>

namespace tarvis {

class MapHistory {
public:
    // A long evening of verdicts, and a few whole maps of millions of entries.
    static constexpr std::size_t kDefaultMaxSteps = 500;
    static constexpr std::size_t kDefaultMaxBytes = std::size_t{256} << 20;

    explicit MapHistory(std::size_t maxSteps = kDefaultMaxSteps, std::size_t maxBytes = kDefaultMaxBytes);

    // Records a change just made to map: change says which entries it
    // replaced, replaced holds them as they were. An empty change is no
    // step. Whatever was undone is gone; the oldest steps go while the
    // history is over either bound.
    void Record(const MapSplice& change, TDiagram replaced, std::int32_t currentBefore,
                const SectionMap& map);
    // The same for a change known only by the map before it, found by
    // comparing that with map (which reads both whole); returns the change.
    MapSplice Record(const TDiagram& before, std::int32_t currentBefore, const SectionMap& map);

    // Take the last step back or bring the last undone one again, telling
    // what that did to the entries; false, with map untouched, when there
    // is none.
    bool Undo(SectionMap& map, MapSplice* change = nullptr);
    bool Redo(SectionMap& map, MapSplice* change = nullptr);

    bool CanUndo() const { return !undo_.empty(); }
    bool CanRedo() const { return !redo_.empty(); }
    std::size_t UndoSteps() const { return undo_.size(); }
    std::size_t RedoSteps() const { return redo_.size(); }
    // The memory the steps hold, by the size of their entries.
    std::size_t Bytes() const { return bytes_; }

    void Clear();

private:
    struct Step {
        std::size_t At = 0;  // index of the first entry that differs
        TDiagram Before;     // the entries the change replaced
        TDiagram After;      // the entries it put there
        std::int32_t CurrentBefore = 0;
        std::int32_t CurrentAfter = 0;
        std::size_t Bytes() const { return (Before.size() + After.size()) * sizeof(TDiagramEntry); }
    };

    void Trim();

    std::size_t maxSteps_;
    std::size_t maxBytes_;
    std::deque<Step> undo_;
    std::deque<Step> redo_;
    std::size_t bytes_ = 0;
};

}  // namespace tarvis
