// lib
#include "sectionmap/map_keeper.h"

// Std
#include <utility>

namespace tarvis {

MapKeeper::MapKeeper(std::string folder) : writer_(std::move(folder)) {}

std::optional<KeptMapOffer> MapKeeper::Opened(const std::string& canonicalPath,
                                              std::span<const std::uint8_t> bytes) {
    history_.Clear();
    writerHasMap_ = false;
    path_ = canonicalPath;
    length_ = static_cast<std::int64_t>(bytes.size());
    hash_ = StudyBytesHash(bytes);
    // A map still on its way to the disk is the one to offer.
    writer_.Flush();
    std::optional<KeptMap> kept = ReadKeptMap(writer_.Folder(), canonicalPath);
    if (!kept || kept->Length != length_) return std::nullopt;
    const std::int32_t answered = AnsweredSections(kept->Diagram);
    if (answered == 0) return std::nullopt;
    return KeptMapOffer{answered, kept->Hash == hash_, std::move(kept->Diagram)};
}

void MapKeeper::Changed(const MapSplice& change, TDiagram replaced, std::int32_t currentBefore,
                        const SectionMap& map) {
    history_.Record(change, std::move(replaced), currentBefore, map);
    Keep(map, change);
}

MapSplice MapKeeper::Changed(const TDiagram& before, std::int32_t currentBefore, const SectionMap& map) {
    const MapSplice change = history_.Record(before, currentBefore, map);
    Keep(map, change);
    return change;
}

bool MapKeeper::Undo(SectionMap& map, MapSplice* change) {
    return Step(&MapHistory::Undo, map, change);
}

bool MapKeeper::Redo(SectionMap& map, MapSplice* change) {
    return Step(&MapHistory::Redo, map, change);
}

bool MapKeeper::Step(bool (MapHistory::*step)(SectionMap&, MapSplice*), SectionMap& map, MapSplice* change) {
    MapSplice made;
    if (!(history_.*step)(map, &made)) return false;
    Keep(map, made);
    if (change) *change = made;
    return true;
}

void MapKeeper::Keep(const SectionMap& map, const MapSplice& change) {
    // A results load with no study file open belongs to no file; so does a
    // map of another length (the check of the load keeps that from happening).
    if (path_.empty() || map.Diagram.empty() || map.Diagram.back().Start != length_) {
        writerHasMap_ = false;
        return;
    }
    if (writerHasMap_ && change.IsEmpty()) return;
    // A change of most of the map costs a copy of the map either way.
    if (!writerHasMap_ || change.Inserted >= map.Diagram.size() / 2) {
        writer_.Keep(KeptMap{path_, length_, hash_, map.Diagram});
        writerHasMap_ = true;
        return;
    }
    const auto from = map.Diagram.begin() + static_cast<std::ptrdiff_t>(change.First);
    writer_.KeepChange(path_, change.First, change.Removed,
                       TDiagram(from, from + static_cast<std::ptrdiff_t>(change.Inserted)));
}

}  // namespace tarvis
