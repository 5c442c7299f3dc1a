// lib
#include "sectionmap/map_keeper.h"

// Std
#include <utility>

namespace tarvis {

MapKeeper::MapKeeper(std::string folder) : writer_(std::move(folder)) {}

std::optional<KeptMapOffer> MapKeeper::Opened(const std::string& canonicalPath,
                                              std::span<const std::uint8_t> bytes) {
    history_.Clear();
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

void MapKeeper::Changed(const TDiagram& before, std::int32_t currentBefore, const SectionMap& map) {
    history_.Record(before, currentBefore, map);
    Keep(map);
}

bool MapKeeper::Undo(SectionMap& map) {
    if (!history_.Undo(map)) return false;
    Keep(map);
    return true;
}

bool MapKeeper::Redo(SectionMap& map) {
    if (!history_.Redo(map)) return false;
    Keep(map);
    return true;
}

void MapKeeper::Keep(const SectionMap& map) {
    // A results load with no study file open belongs to no file; so does a
    // map of another length (the check of the load keeps that from happening).
    if (path_.empty() || map.Diagram.empty() || map.Diagram.back().Start != length_) return;
    writer_.Keep(KeptMap{path_, length_, hash_, map.Diagram});
}

}  // namespace tarvis
