// Any bytes as a results file: what the reader gives saves and loads back as
// the same map, and every map the load accepts is one the views and the merge
// can live with.

// lib
#include "sectionmap/map_layout.h"
#include "sectionmap/results_file.h"
#include "sectionmap/section_map.h"
#include "fuzz_input.h"
// Std
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

using namespace tarvis;

namespace {

void CheckMapShape(const TDiagram& map, std::int32_t length) {
    TARVIS_FUZZ_CHECK(map.size() >= 2);
    TARVIS_FUZZ_CHECK(map.front().Start == 0);
    TARVIS_FUZZ_CHECK(map.back().Start == length);
    for (std::size_t i = 1; i < map.size(); ++i) TARVIS_FUZZ_CHECK(map[i].Start > map[i - 1].Start);
    for (std::size_t i = 0; i + 1 < map.size(); ++i) TARVIS_FUZZ_CHECK(map[i].Code < SectionColors.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<TDiagram> parsed = ParseResultsFile(text);
    // A start turned down is never that of a file the whole reading accepts.
    for (const std::size_t cut : {size / 3, size / 2, size})
        if (!ResultsFileStartIsReadable(text.substr(0, cut))) TARVIS_FUZZ_CHECK(!parsed);
    if (!parsed) return 0;
    const TDiagram& map = *parsed;
    TARVIS_FUZZ_CHECK(map.size() >= 2);

    // The input's first line stands in for the study file's name, so names
    // with control characters and stray bytes are saved too.
    const std::string name(text.substr(0, std::min<std::size_t>(text.find('\n'), 64)));
    const std::optional<TDiagram> again = ParseResultsFile(FormatResultsFile(map, name, "14:05:09"));
    TARVIS_FUZZ_CHECK(again.has_value());
    TARVIS_FUZZ_CHECK(again->size() == map.size());
    for (std::size_t i = 0; i < map.size(); ++i) {
        TARVIS_FUZZ_CHECK((*again)[i].Start == map[i].Start);
        TARVIS_FUZZ_CHECK((*again)[i].Code == map[i].Code);
    }

    if (!ValidateLoadedMap(map)) return 0;
    const std::int32_t length = map.back().Start;
    CheckMapShape(map, length);
    TARVIS_FUZZ_CHECK(length > 0);

    // A current section kept over a load without a study file ends up inside the map.
    const auto lastSection = static_cast<std::int32_t>(map.size()) - 2;
    for (const std::int32_t current : {std::numeric_limits<std::int32_t>::min(), -1, 0, 1, lastSection,
                                       lastSection + 1, std::numeric_limits<std::int32_t>::max()}) {
        const std::int32_t clamped = ClampCurrentSection(current, map);
        TARVIS_FUZZ_CHECK(clamped >= 0 && clamped <= lastSection);
    }

    // The bar layout keeps every row on the bar, whatever the starts.
    for (const int panel : {34, 620, 4014}) {
        const int bar = BarHeight(panel);
        for (const std::uint16_t row : DiagramBarRows(map, bar))
            TARVIS_FUZZ_CHECK(row >= 8 && row <= 8 + bar);
    }

    // A verdict over a range of the file, chosen from the input's last bytes,
    // leaves a map of the same shape with byte first in the current section.
    tarvis::fuzz::FuzzInput tail(data + size - std::min<std::size_t>(size, 9),
                                 std::min<std::size_t>(size, 9));
    const auto first = static_cast<std::int32_t>(tail.U32() % static_cast<std::uint32_t>(length));
    const auto last =
        static_cast<std::int32_t>(first + tail.U32() % static_cast<std::uint32_t>(length - first));
    const auto code = static_cast<std::uint8_t>(1 + tail.Byte() % 7);
    SectionMap merged;
    merged.Replace(map);
    merged.MergeVerdict(first, last, code);
    CheckMapShape(merged.Diagram, length);
    TARVIS_FUZZ_CHECK(merged.Diagram.back().Code == map.back().Code);
    const std::int32_t s = merged.CurrentSection;
    TARVIS_FUZZ_CHECK(s >= 0 && s <= merged.SectionCount() - 1);
    TARVIS_FUZZ_CHECK(merged.SectionStart(s) <= first &&
                      first < merged.SectionStart(s) + merged.SectionLength(s));
    TARVIS_FUZZ_CHECK(merged.Diagram[static_cast<std::size_t>(s)].Code == code);
    return 0;
}
