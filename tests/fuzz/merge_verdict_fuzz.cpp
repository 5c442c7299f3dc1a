// Verdicts painted over a map one after the other, checked byte by byte
// against a plain array that holds each byte's code; the change each merge
// tells puts the map before it into the map after it.

// lib
#include "sectionmap/section_map.h"
#include "fuzz_input.h"
// Std
#include <algorithm>
#include <cstdint>
#include <vector>

using namespace tarvis;
using tarvis::fuzz::FuzzInput;

namespace {

// Compares the map with the model, which holds one code per byte, so its size is also the map's
// length. The last entry owns no bytes: it only marks the end, and its code must survive every
// verdict unchanged.
void CheckAgainstModel(const SectionMap& map, const std::vector<std::uint8_t>& model, std::uint8_t endCode,
                       std::int32_t first) {
    const TDiagram& d = map.Diagram;
    const auto length = static_cast<std::int32_t>(model.size());
    TARVIS_FUZZ_CHECK(d.size() >= 2);
    TARVIS_FUZZ_CHECK(d.front().Start == 0);
    TARVIS_FUZZ_CHECK(d.back().Start == length);
    TARVIS_FUZZ_CHECK(d.back().Code == endCode);
    // Strictly rising starts rule out empty sections and let the byte walk below visit each byte
    // exactly once.
    for (std::size_t i = 1; i < d.size(); ++i) TARVIS_FUZZ_CHECK(d[i].Start > d[i - 1].Start);
    // The coarsest division: no two neighbouring sections share a code.
    for (std::size_t i = 1; i + 1 < d.size(); ++i) TARVIS_FUZZ_CHECK(d[i].Code != d[i - 1].Code);
    for (std::size_t i = 0; i + 1 < d.size(); ++i)
        for (std::int32_t x = d[i].Start; x < d[i + 1].Start; ++x)
            TARVIS_FUZZ_CHECK(model[static_cast<std::size_t>(x)] == d[i].Code);
    const std::int32_t s = map.CurrentSection;
    TARVIS_FUZZ_CHECK(s >= 0 && s <= map.SectionCount() - 1);
    // After a verdict, the current section must be the one that holds the verdict's first byte.
    TARVIS_FUZZ_CHECK(map.SectionStart(s) <= first && first < map.SectionStart(s) + map.SectionLength(s));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    const std::int32_t length = 1 + in.U16() % 4096;
    std::vector<std::uint8_t> model(static_cast<std::size_t>(length), 0);
    std::uint8_t endCode = EndCode;
    SectionMap map;
    map.InitialMap(length);

    if (in.Byte() & 1) {
        // A loaded map: any boundaries, neighbours that share a code, any end code.
        TDiagram loaded{{0, static_cast<std::uint8_t>(in.Byte() % 8)}};
        for (int cuts = in.Byte() % 16; cuts > 0; --cuts) {
            const std::int32_t at = loaded.back().Start + 1 + in.Byte();
            if (at >= length) break;
            loaded.push_back({at, static_cast<std::uint8_t>(in.Byte() % 8)});
        }
        endCode = in.Byte();
        loaded.push_back({length, endCode});
        for (std::size_t i = 0; i + 1 < loaded.size(); ++i)
            std::fill(model.begin() + loaded[i].Start, model.begin() + loaded[i + 1].Start, loaded[i].Code);
        map.Replace(loaded);
    }

    while (!in.Empty()) {
        const std::int32_t first = in.U16() % length;
        const std::int32_t last = first + in.U16() % (length - first);
        const auto code = static_cast<std::uint8_t>(1 + in.Byte() % 7);
        TDiagram before = map.Diagram;
        TDiagram replaced;
        const MapSplice change = map.MergeVerdict(first, last, code, &replaced);
        std::fill(model.begin() + first, model.begin() + last + 1, code);
        CheckAgainstModel(map, model, endCode, first);
        TARVIS_FUZZ_CHECK(change.First + change.Removed <= before.size());
        TARVIS_FUZZ_CHECK(replaced == ReplacedEntries(before, change));
        const auto put = map.Diagram.begin() + static_cast<std::ptrdiff_t>(change.First);
        SpliceEntries(before, change.First, change.Removed,
                      TDiagram(put, put + static_cast<std::ptrdiff_t>(change.Inserted)));
        TARVIS_FUZZ_CHECK(before == map.Diagram);
    }
    return 0;
}
