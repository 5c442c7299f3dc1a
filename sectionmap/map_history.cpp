// lib
#include "sectionmap/map_history.h"

// Std
#include <algorithm>
#include <utility>

namespace tarvis {

namespace {

// Keeps undo and redo as differences between two states of a map. Record cuts off the entries both
// states share at the start and end and stores the middle of each; Undo and Redo swap one middle
// for the other and move the step to the opposite stack. Steps hold positions, not whole maps, so
// every change of the entries has to be recorded, in order, or a later step lands on the wrong
// ones. Entries are compared by Start and Code alone; a differing Y is no change.
bool SameEntry(const TDiagramEntry& a, const TDiagramEntry& b) {
    return a.Start == b.Start && a.Code == b.Code;
}

// Puts to in the place of the from.size() entries at at.
void Replace(TDiagram& diagram, std::size_t at, const TDiagram& from, const TDiagram& to) {
    const auto first = diagram.begin() + static_cast<std::ptrdiff_t>(at);
    if (from.size() == to.size()) {
        // Equal counts, as when only a code changes, are overwritten in place without shifting the
        // rest of the map.
        std::copy(to.begin(), to.end(), first);
        return;
    }
    diagram.erase(first, first + static_cast<std::ptrdiff_t>(from.size()));
    // Computed from at again, since erase has invalidated first.
    diagram.insert(diagram.begin() + static_cast<std::ptrdiff_t>(at), to.begin(), to.end());
}

}  // namespace

MapHistory::MapHistory(std::size_t maxSteps, std::size_t maxBytes)
    : maxSteps_(maxSteps), maxBytes_(maxBytes) {}

void MapHistory::Record(const TDiagram& before, std::int32_t currentBefore, const SectionMap& map) {
    const TDiagram& after = map.Diagram;
    const std::size_t shorter = std::min(before.size(), after.size());
    std::size_t head = 0;
    while (head < shorter && SameEntry(before[head], after[head])) ++head;
    // Leaves before redo_ is touched, so a change of the current section alone doesn't cost the
    // undone steps.
    if (head == before.size() && head == after.size()) return;
    std::size_t tail = 0;
    // The bound keeps the tail from overlapping the head. With starts 0, 10, 30 becoming 0, 10,
    // 20, 30 and equal codes, head is 2 and tail 1: Before is empty and After holds just 20.
    while (tail < shorter - head &&
           SameEntry(before[before.size() - 1 - tail], after[after.size() - 1 - tail]))
        ++tail;

    Step step;
    step.At = head;
    step.Before.assign(before.begin() + static_cast<std::ptrdiff_t>(head),
                       before.end() - static_cast<std::ptrdiff_t>(tail));
    step.After.assign(after.begin() + static_cast<std::ptrdiff_t>(head),
                      after.end() - static_cast<std::ptrdiff_t>(tail));
    step.CurrentBefore = currentBefore;
    step.CurrentAfter = map.CurrentSection;

    for (const Step& s : redo_) bytes_ -= s.Bytes();
    redo_.clear();
    bytes_ += step.Bytes();
    undo_.push_back(std::move(step));
    Trim();
}

bool MapHistory::Undo(SectionMap& map) {
    if (undo_.empty()) return false;
    Step& step = undo_.back();
    Replace(map.Diagram, step.At, step.After, step.Before);
    map.CurrentSection = step.CurrentBefore;
    // bytes_ stays as it is, because it counts the steps of both stacks.
    redo_.push_back(std::move(step));
    undo_.pop_back();
    return true;
}

bool MapHistory::Redo(SectionMap& map) {
    if (redo_.empty()) return false;
    Step& step = redo_.back();
    Replace(map.Diagram, step.At, step.Before, step.After);
    map.CurrentSection = step.CurrentAfter;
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
