// lib
#include "sectionmap/map_history.h"

// Std
#include <utility>

namespace tarvis {

MapHistory::MapHistory(std::size_t maxSteps, std::size_t maxBytes)
    : maxSteps_(maxSteps), maxBytes_(maxBytes) {}

void MapHistory::Record(const MapSplice& change, TDiagram replaced, std::int32_t currentBefore,
                        const SectionMap& map) {
    if (change.IsEmpty()) return;
    Step step;
    step.At = change.First;
    step.Before = std::move(replaced);
    const auto from = map.Diagram.begin() + static_cast<std::ptrdiff_t>(change.First);
    step.After.assign(from, from + static_cast<std::ptrdiff_t>(change.Inserted));
    step.CurrentBefore = currentBefore;
    step.CurrentAfter = map.CurrentSection;

    for (const Step& s : redo_) bytes_ -= s.Bytes();
    redo_.clear();
    bytes_ += step.Bytes();
    undo_.push_back(std::move(step));
    Trim();
}

MapSplice MapHistory::Record(const TDiagram& before, std::int32_t currentBefore, const SectionMap& map) {
    const MapSplice change = DiffMaps(before, map.Diagram);
    Record(change, ReplacedEntries(before, change), currentBefore, map);
    return change;
}

bool MapHistory::Undo(SectionMap& map, MapSplice* change) {
    if (undo_.empty()) return false;
    Step& step = undo_.back();
    map.Splice(step.At, step.After.size(), step.Before);
    map.CurrentSection = step.CurrentBefore;
    if (change) *change = {step.At, step.After.size(), step.Before.size()};
    redo_.push_back(std::move(step));
    undo_.pop_back();
    return true;
}

bool MapHistory::Redo(SectionMap& map, MapSplice* change) {
    if (redo_.empty()) return false;
    Step& step = redo_.back();
    map.Splice(step.At, step.Before.size(), step.After);
    map.CurrentSection = step.CurrentAfter;
    if (change) *change = {step.At, step.Before.size(), step.After.size()};
    undo_.push_back(std::move(step));
    redo_.pop_back();
    return true;
}

void MapHistory::Clear() {
    undo_.clear();
    redo_.clear();
    bytes_ = 0;
}

void MapHistory::Trim() {
    // Runs when redo_ is empty, so bytes_ is the sum of undo_ alone. A single step over maxBytes_
    // is dropped too, leaving nothing to undo.
    while (!undo_.empty() && (undo_.size() > maxSteps_ || bytes_ > maxBytes_)) {
        bytes_ -= undo_.front().Bytes();
        undo_.pop_front();
    }
}

}  // namespace tarvis
