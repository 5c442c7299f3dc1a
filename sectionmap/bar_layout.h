#pragma once
// Std
#include <cmath>
#include <cstdint>

namespace tarvis {

// Height of the proportional bar for a bar panel of the given height: whole
// twentieths, so that the scale ticks fall on pixel rows.
inline int BarHeight(int panelHeight) { return ((panelHeight - 14) / 20) * 20; }

// Pixel row of a boundary on a bar of height B: 9 + Start / scale rounded to
// the nearest row, halves to even. The division is done in extended
// precision, so that a boundary exactly halfway between rows is seen as such
// and rounds to even instead of drifting by one row.
inline std::uint16_t BarRow(std::int32_t start, double scale) {
    const long double rows = static_cast<long double>(start) / static_cast<long double>(scale);
    // rintl rounds like nearbyintl (the default mode, halves to even) without
    // saving the floating-point environment on every call.
    return static_cast<std::uint16_t>(9 + static_cast<long>(std::rintl(rows)));
}

// Lays the Y of every entry (each has Start and Y; the last is the end entry
// with Start = length) out on a bar of height B. A boundary that lands on the
// row of the one before pushes that one up by a single row; nothing further
// back moves, so three boundaries on a row still leave two sharing it.
template <class Entries>
void LayoutBarRows(Entries& entries, std::int32_t length, int B) {
    if (entries.empty()) return;
    const double scale = static_cast<double>(length) / static_cast<double>(B - 1);
    entries[0].Y = 9;
    for (std::size_t i = 1; i < entries.size(); ++i) {
        entries[i].Y = BarRow(entries[i].Start, scale);
        if (entries[i].Y <= entries[i - 1].Y) entries[i - 1].Y = static_cast<std::uint16_t>(entries[i - 1].Y - 1);
    }
}

}  // namespace tarvis
