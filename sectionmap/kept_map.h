#pragma once
// The map kept for the user between runs: one file per study file in the
// state folder, so that neither a crash nor a forgotten save loses the
// verdicts of an evening. The file is a results file behind a few lines that
// say which file's bytes it was kept for and check that it came back whole.

// lib
#include "sectionmap/section_map.h"

// Std
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tarvis {

struct KeptMap {
    std::string Path;         // canonical path of the study file
    std::int64_t Length = 0;  // of the study file's bytes as opened
    std::uint64_t Hash = 0;   // StudyBytesHash of them
    TDiagram Diagram;
};

// XXH3, 64 bits (the core's hash): fast enough to run over every file at its open.
std::uint64_t StudyBytesHash(std::span<const std::uint8_t> bytes);

// $XDG_STATE_HOME/tarvis/maps, or ~/.local/state/tarvis/maps.
std::string KeptMapFolder();
// The file of the study file at canonicalPath: named after a hash of the
// path, which the file holds as well, so that a clash of names is noticed.
std::string KeptMapFile(const std::string& folder, const std::string& canonicalPath);

// The whole file; timeText goes into the results file's header.
std::string FormatKeptMap(const KeptMap& map, const std::string& timeText);
// Empty for anything torn, truncated, garbled or not a map the views and the
// merge can work on (the checks of a results load and an end entry at Length).
std::optional<KeptMap> ParseKeptMap(std::string_view bytes);

// Sections that carry a verdict (a code other than 0).
std::int32_t AnsweredSections(const TDiagram& diagram);

// The map kept for the study file at canonicalPath, if there is one that can
// be read. One that cannot is removed, so that it is never offered again.
std::optional<KeptMap> ReadKeptMap(const std::string& folder, const std::string& canonicalPath);

// Makes the folder if need be and replaces the file atomically (a temporary
// file, synced, renamed over it, the folder synced; temporary files of
// writes a killed run cut short go). Throws IoError.
void WriteKeptMap(const std::string& folder, const KeptMap& map, const std::string& timeText);

}  // namespace tarvis
