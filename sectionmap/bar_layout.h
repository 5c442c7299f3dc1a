#pragma once
// Std
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace tarvis {

// Height of the proportional bar for a bar panel of the given height: whole
// twentieths, so that the scale ticks fall on pixel rows.
inline int BarHeight(int panelHeight) {
    return ((panelHeight - 14) / 20) * 20;
}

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

// Smallest start in 0 .. length whose BarRow is at least `row`, or length + 1
// when no start reaches it. BarRow never falls as the start grows, so a
// guess from plain arithmetic is corrected by a step or two of the exact rule.
inline std::int64_t FirstStartOfRow(int row, std::int32_t length, double scale) {
    if (BarRow(length, scale) < row) return std::int64_t{length} + 1;
    const double guess = std::floor((row - 9.5) * scale);
    std::int32_t s = guess <= 0 ? 0 : guess >= length ? length : static_cast<std::int32_t>(guess);
    while (s > 0 && BarRow(s - 1, scale) >= row) --s;
    while (BarRow(s, scale) < row) ++s;
    return s;
}

// The rows of starts on a bar of height B for a file of `length` bytes, as
// BarRow gives them. A large map has millions of entries on a few hundred
// rows: while the starts rise, the row of each is found by comparing it with
// the first start of the next row, and only a start that passes it costs a
// division.
class BarRows {
public:
    BarRows(std::int32_t length, int B)
        : length_(length), scale_(static_cast<double>(length) / static_cast<double>(B - 1)) {
        thresholds_ = length > 0 && B > 1 && std::isfinite(scale_) && scale_ > 0;
    }

    std::uint16_t Row(std::int32_t start) {
        const bool rising = start >= previous_;
        previous_ = start;
        if (thresholds_ && rising && nextRow_ >= 0 && start < nextRow_)
            return static_cast<std::uint16_t>(row_);
        const std::uint16_t y = BarRow(start, scale_);
        if (thresholds_ && start >= 0 && start <= length_) {
            row_ = y;
            nextRow_ = FirstStartOfRow(row_ + 1, length_, scale_);
        } else {
            nextRow_ = -1;
        }
        return y;
    }

private:
    std::int32_t length_;
    double scale_;
    bool thresholds_ = false;
    int row_ = 0;                 // the row of the last start that cost a division
    std::int64_t nextRow_ = -1;   // the first start of the row after it; -1: not known
    std::int64_t previous_ = -1;  // the last start asked for
};

// Lays the rows of n entries out on a bar of height B: startAt(i) is the
// Start of entry i, the last one the end entry at length. A boundary that
// lands on the row of the one before pushes that one up by a single row;
// nothing further back moves, so three boundaries on a row still leave two
// sharing it. The row of an entry thus depends on its own start and the
// next one's alone (see BarRowOf), which lets a change be laid out alone.
template <class StartAt>
void LayoutBarRows(std::uint16_t* rows, std::size_t n, StartAt startAt, std::int32_t length, int B) {
    if (n == 0) return;
    BarRows bar(length, B);
    rows[0] = 9;
    for (std::size_t i = 1; i < n; ++i) {
        rows[i] = bar.Row(startAt(i));
        if (rows[i] <= rows[i - 1]) rows[i - 1] = static_cast<std::uint16_t>(rows[i - 1] - 1);
    }
}

// The same for entries that carry their own Y (each has Start and Y).
template <class Entries>
void LayoutBarRows(Entries& entries, std::int32_t length, int B) {
    if (entries.empty()) return;
    BarRows rows(length, B);
    entries[0].Y = 9;
    for (std::size_t i = 1; i < entries.size(); ++i) {
        entries[i].Y = rows.Row(entries[i].Start);
        if (entries[i].Y <= entries[i - 1].Y)
            entries[i - 1].Y = static_cast<std::uint16_t>(entries[i - 1].Y - 1);
    }
}

// The row LayoutBarRows gives entry i of n, worked out on its own.
template <class StartAt>
std::uint16_t BarRowOf(std::size_t i, std::size_t n, StartAt startAt, std::int32_t length, int B) {
    const double scale = static_cast<double>(length) / static_cast<double>(B - 1);
    const auto plain = [&](std::size_t k) -> std::uint16_t { return k == 0 ? 9 : BarRow(startAt(k), scale); };
    const std::uint16_t own = plain(i);
    if (i + 1 < n && plain(i + 1) <= own) return static_cast<std::uint16_t>(own - 1);
    return own;
}

}  // namespace tarvis
