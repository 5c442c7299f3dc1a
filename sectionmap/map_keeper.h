#pragma once
// Everything that happens to the map of the open study file besides its own
// rules: the undo history, and the copy kept on disk after every change so
// that the next run can offer it back.

// lib
#include "sectionmap/kept_map_writer.h"
#include "sectionmap/map_history.h"

// Std
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tarvis {

// A map a previous run kept for the file just opened.
struct KeptMapOffer {
    std::int32_t Answered = 0;  // sections with a verdict
    bool SameBytes = false;     // the file holds the bytes the map was kept for
    TDiagram Diagram;
};

class MapKeeper {
public:
    explicit MapKeeper(std::string folder = KeptMapFolder());

    // A study file was opened: the history of the previous one goes, and
    // every later change is kept for this one. Returns the map kept for it
    // by an earlier run when that holds at least one verdict and fits the
    // file's length.
    std::optional<KeptMapOffer> Opened(const std::string& canonicalPath, std::span<const std::uint8_t> bytes);

    // Every change of the map passes here once it is made: change says which
    // entries it replaced, replaced holds them as they were. It becomes a
    // step of the history and is kept on disk while a study file is open;
    // neither reads more of the map than the change put there.
    void Changed(const MapSplice& change, TDiagram replaced, std::int32_t currentBefore,
                 const SectionMap& map);
    // The same for a change known only by the map before it, found by
    // comparing that with map; returns the change.
    MapSplice Changed(const TDiagram& before, std::int32_t currentBefore, const SectionMap& map);

    // The history's steps, each kept on disk like any change.
    bool Undo(SectionMap& map, MapSplice* change = nullptr);
    bool Redo(SectionMap& map, MapSplice* change = nullptr);
    bool CanUndo() const { return history_.CanUndo(); }
    bool CanRedo() const { return history_.CanRedo(); }
    const MapHistory& History() const { return history_; }

    const std::string& Folder() const { return writer_.Folder(); }
    // Waits until the last change is on the disk.
    void Flush() { writer_.Flush(); }
    // Why keeping the map failed, once for a run of failures.
    std::optional<std::string> TakeWriteFailure() { return writer_.TakeFailure(); }

private:
    // A step of the history, undone or redone, kept like any change.
    bool Step(bool (MapHistory::*step)(SectionMap&, MapSplice*), SectionMap& map, MapSplice* change);
    void Keep(const SectionMap& map, const MapSplice& change);

    MapHistory history_;
    std::string path_;  // canonical path of the open study file; empty before the first open
    std::int64_t length_ = 0;
    std::uint64_t hash_ = 0;
    // Whether the writer has this file's map, so that a change can go as the change.
    bool writerHasMap_ = false;
    KeptMapWriter writer_;
};

}  // namespace tarvis
