#pragma once
// The arithmetic of both section map views, free of any toolkit so that the
// main window, the pattern window and the tests share one copy of it.
//
// List coordinates are 64-bit: a map of many sections makes the list far
// taller than any widget may be, so the views paint only the rows in sight
// and keep the list's full height and the scroll range as plain numbers.

// lib
#include "sectionmap/bar_layout.h"
#include "sectionmap/section_map.h"

// Std
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tarvis {

// ---- the schematic list ----------------------------------------------------

inline constexpr int ListTop = 8;         // top of the first row
inline constexpr int ListRowPitch = 34;   // rows share one border row
inline constexpr int ListRowHeight = 35;  // outline height of one row

// Top of the row of section (or entry) i.
std::int64_t ListRowTop(std::int64_t i);

// Height of the list for a map of n entries: n - 1 rows and a margin.
std::int64_t ListHeight(std::int64_t n);

// Section under list row y for a map of n entries (n >= 2). Everything above
// the second row is the first section, everything from the last row's top
// down the last one.
std::int32_t SectionAtListY(std::int32_t n, std::int64_t y);

// The list's vertical scroll bar. The minimum is always 0.
struct ListScrollBar {
    bool Visible = false;
    std::int64_t Position = 0;
    std::int64_t Maximum = 0;
    std::int64_t PageSize = 1;
    std::int64_t LargeChange = 1;
    std::int64_t SmallChange = 17;

    // Greatest position that still shows a full page.
    std::int64_t MaxPosition() const { return Maximum - PageSize + 1; }
    friend bool operator==(const ListScrollBar&, const ListScrollBar&) = default;
};

// Shows the bar with a page of the panel's client height when the list does
// not fit, hides it and scrolls home otherwise; then clamps the position.
// A position kept from an earlier layout survives while it still fits.
void LayoutListScrollBar(ListScrollBar& bar, std::int64_t listHeight, int clientHeight);

// The change rule of the scroll bar: a position past the last full page is
// pulled back to it. Returns the list's top relative to its panel (-position).
std::int64_t ClampScrollPosition(ListScrollBar& bar);

// Scrolls so that list row `row` is in sight: up to its top when it lies above
// the page, down until 50 pixels past its top show when it lies below. Does
// nothing while the bar is hidden. Returns true when the position changed.
bool ScrollToRow(ListScrollBar& bar, std::int32_t row);

// A toolkit scroll bar counts in int, and a map of tens of millions of
// entries makes the list taller than that. Such a list is shown on a bar whose
// every unit stands for Scale pixels; the list keeps its exact position, and
// the bar's ends stand for the list's ends.
inline constexpr std::int64_t ScrollBarUnitLimit = std::int64_t{1} << 30;
struct ScrollBarUnits {
    std::int64_t Scale = 1;        // list pixels per unit
    std::int64_t MaxPosition = 0;  // of the list
    int Maximum = 0;               // of the bar; its minimum is 0
    int PageStep = 1;
    int SingleStep = 1;

    int ToValue(std::int64_t position) const;
    std::int64_t ToPosition(int value) const;
    friend bool operator==(const ScrollBarUnits&, const ScrollBarUnits&) = default;
};
ScrollBarUnits ScrollBarUnitsFor(const ListScrollBar& bar, std::int64_t limit = ScrollBarUnitLimit);

// ---- the proportional bar --------------------------------------------------

inline constexpr int BarFrameTop = 8;
inline int BarFrameBottom(int B) {
    return B + 8;
}
inline int BarScaleStep(int B) {
    return B / 20;
}

// One scale tick, drawn from (Left, Y) to the bar's right frame column.
struct BarTick {
    int Y = 0;
    int Left = 0;
    friend bool operator==(const BarTick&, const BarTick&) = default;
};

// The twenty ticks of a bar of height B, top to bottom: short ones at the odd
// twentieths, long ones at the tenths, the last on the bottom frame row.
// dx shifts the columns (the pattern window draws one pixel further right).
std::array<BarTick, 20> BarScaleTicks(int B, int dx = 0);
inline int BarFrameRight(int dx = 0) {
    return 65 + dx;
}
inline int BarFrameLeft(int dx = 0) {
    return 31 + dx;
}
// The mark that lengthens the tick at the half: from its x to the long tick.
inline int BarHalfMarkY(int B) {
    return BarScaleStep(B) * 10 + 8;
}

// Section under bar row y: the last section whose top row is at or above y,
// section 0 above the second one, for a map of n entries whose rows yAt(i)
// gives. The layout never lets a row fall below the one before it, so the
// sections at or above y are a leading part of the map, found by halving:
// a click on a map of millions of entries costs no walk over all of them.
template <class YAt>
std::int32_t SectionAtBarRowsOf(std::int64_t n, int y, YAt yAt) {
    std::int64_t low = 1, high = n - 2, found = 0;
    while (low <= high) {
        const std::int64_t mid = low + (high - low) / 2;
        if (y >= static_cast<int>(yAt(static_cast<std::int32_t>(mid)))) {
            found = mid;
            low = mid + 1;
        } else {
            high = mid - 1;
        }
    }
    return static_cast<std::int32_t>(found);
}

// The bar rows of a map's entries, kept by the views that draw the map: the
// map itself holds no layout. The starts of a map rise, and so do their rows,
// so the layout is kept as the first entry of each bar row: a few hundred
// numbers, whatever the length of the map. A change of a few entries then
// costs a pass over those numbers, never a move of a row for every entry
// behind it, and the rows of the entries follow from them as LayoutBarRows
// gives them. A bar too short for a scale, or too tall for 16-bit rows,
// keeps a row for each entry instead.
class BarRowLayout {
public:
    // Lays out all n entries, whose starts startAt(i) gives, on a bar of height B.
    template <class StartAt>
    void LayoutAll(std::size_t n, StartAt startAt, int B) {
        n_ = n;
        length_ = n == 0 ? 0 : startAt(n - 1);
        B_ = B;
        scale_ = static_cast<double>(length_) / static_cast<double>(B - 1);
        perEntry_ = !(length_ > 0 && B > 1 && std::isfinite(scale_) && scale_ > 0 && B + 8 <= 0xFFFF);
        firstEntry_.clear();
        rows_.clear();
        if (perEntry_) {
            rows_.resize(n);
            LayoutBarRows(rows_.data(), n, startAt, length_, B);
            return;
        }
        const int lastRow = BarRow(length_, scale_);
        const int rowCount = lastRow - FirstRow + 1;
        firstEntry_.resize(static_cast<std::size_t>(rowCount));
        std::size_t from = 0;
        for (int r = FirstRow; r <= lastRow; ++r) {
            from = FirstAtOrPast(FirstStartOfRow(r, length_, scale_), from, n, startAt);
            firstEntry_[static_cast<std::size_t>(r - FirstRow)] = from;
        }
    }
    // Follows a change of the map laid out last, into one of n entries: the
    // rows whose first entry the change replaced are found again, those
    // behind it move by the change of the count. False, with nothing done,
    // when the change needs all rows laid out: another bar height or file
    // length, or rows that are not of the map before the change.
    template <class StartAt>
    bool LayoutChange(const MapSplice& change, std::size_t n, StartAt startAt, int B) {
        // The counts first: the start of entry n - 1 is read only when the
        // map may have n entries.
        if (n == 0 || B != B_ || change.IsWhole(n) || n_ + change.Inserted != n + change.Removed ||
            change.First + change.Inserted > n || startAt(n - 1) != length_)
            return false;
        n_ = n;
        if (perEntry_) {
            const auto at = rows_.begin() + static_cast<std::ptrdiff_t>(change.First);
            if (change.Removed > change.Inserted)
                rows_.erase(at, at + static_cast<std::ptrdiff_t>(change.Removed - change.Inserted));
            else
                rows_.insert(at, change.Inserted - change.Removed, std::uint16_t{0});
            const std::size_t from = change.First == 0 ? 0 : change.First - 1;
            for (std::size_t i = from; i < change.First + change.Inserted; ++i)
                rows_[i] = BarRowOf(i, n, startAt, length_, B);
            return true;
        }
        // A row's first entry before the change stays; one behind it moves
        // with it; one the change took out is among the entries it put in,
        // or the entry right behind them.
        for (std::size_t r = 0; r < firstEntry_.size(); ++r) {
            std::size_t& first = firstEntry_[r];
            if (first < change.First) continue;
            if (first > change.First + change.Removed)
                first = first - change.Removed + change.Inserted;
            else
                first = FirstAtOrPast(FirstStartOfRow(FirstRow + static_cast<int>(r), length_, scale_),
                                      change.First, change.First + change.Inserted, startAt);
        }
        return true;
    }

    std::size_t size() const { return n_; }
    // The row of entry i: that of its start, one higher when the next entry
    // starts on the same row.
    std::uint16_t operator[](std::size_t i) const {
        if (perEntry_) return rows_[i];
        const auto next = std::upper_bound(firstEntry_.begin(), firstEntry_.end(), i);
        const auto row = FirstRow + static_cast<int>(next - firstEntry_.begin()) - 1;
        const std::size_t nextRowFirst = next == firstEntry_.end() ? n_ : *next;
        return static_cast<std::uint16_t>(i + 1 < nextRowFirst ? row - 1 : row);
    }
    // The rows of all entries.
    std::vector<std::uint16_t> Rows() const {
        if (perEntry_) return rows_;
        std::vector<std::uint16_t> rows(n_);
        for (std::size_t i = 0; i < n_; ++i) rows[i] = (*this)[i];
        return rows;
    }

private:
    static constexpr int FirstRow = 9;  // that of start 0

    // The first of the entries lo .. hi - 1 whose start is at least start, or hi.
    template <class StartAt>
    static std::size_t FirstAtOrPast(std::int64_t start, std::size_t lo, std::size_t hi, StartAt startAt) {
        while (lo < hi) {
            const std::size_t mid = lo + (hi - lo) / 2;
            if (startAt(mid) < start)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    }

    std::size_t n_ = 0;
    std::int32_t length_ = 0;
    int B_ = 0;
    double scale_ = 0;
    bool perEntry_ = true;
    std::vector<std::size_t> firstEntry_;  // of each row from FirstRow, when !perEntry_
    std::vector<std::uint16_t> rows_;      // of each entry, when perEntry_
};

// The bar rows of a whole map on a bar of height B.
inline std::vector<std::uint16_t> DiagramBarRows(const TDiagram& diagram, int B) {
    BarRowLayout rows;
    rows.LayoutAll(
        diagram.size(), [&diagram](std::size_t i) { return diagram[i].Start; }, B);
    return rows.Rows();
}

// Section under bar row y for a map whose rows are laid out in rows.
inline std::int32_t SectionAtBarY(const std::vector<std::uint16_t>& rows, int y) {
    return SectionAtBarRowsOf(static_cast<std::int64_t>(rows.size()), y,
                              [&rows](std::int32_t i) { return rows[static_cast<std::size_t>(i)]; });
}

// Top row of the section number beside bar section i (entries i and i + 1).
inline int BarNumberY(int topRow, int bottomRow) {
    return (topRow + bottomRow) / 2 - 5;
}

// ---- texts shared by both views ---------------------------------------------

// Left x of a section number so that it ends near x = 28 (+ dx).
int SectionNumberX(std::int64_t number, int dx = 0);

}  // namespace tarvis
