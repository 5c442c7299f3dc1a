// lib
#include "sectionmap/map_layout.h"

// Std
#include <algorithm>

namespace tarvis {

// Converts between list rows, pixels, scroll positions and toolkit scroll bar units, and places
// the bar's ticks and section numbers. The list's height sets the scroll range, every move of the
// position is then held to that range, and ScrollBarUnits translates it for a bar that counts in
// int. Rows and heights are computed in 64 bits so that long maps don't overflow.
std::int64_t ListRowTop(std::int64_t i) {
    return ListTop + ListRowPitch * i;
}

std::int64_t ListHeight(std::int64_t n) {
    // For n = 3 the second and last row ends at 8 + 34 + 35 = 77, and the height of 84 leaves 7
    // pixels below it.
    return n * ListRowPitch - 18;
}

std::int32_t SectionAtListY(std::int32_t n, std::int64_t y) {
    if (y <= 41) return 0;
    // The bound is the last row's top: for n = 4 it is 76, so y = 75 gives 67 / 34 = 1 and y = 76
    // falls through to section 2.
    if (y < static_cast<std::int64_t>(n) * ListRowPitch - 60) {
        return static_cast<std::int32_t>((y - ListTop) / ListRowPitch);
    }
    return n - 2;
}

void LayoutListScrollBar(ListScrollBar& bar, std::int64_t listHeight, int clientHeight) {
    if (clientHeight < listHeight) {
        // Page size drops to 1 first so that it never exceeds the new range.
        bar.PageSize = 1;
        // One less than the height, so that MaxPosition() comes to listHeight - clientHeight: 1000
        // and 300 give 700.
        bar.Maximum = listHeight - 1;
        bar.LargeChange = clientHeight;
        bar.PageSize = clientHeight;
        bar.Visible = true;
    } else {
        bar.Position = 0;
        bar.Visible = false;
    }
    ClampScrollPosition(bar);
}

std::int64_t ClampScrollPosition(ListScrollBar& bar) {
    if (bar.Position > bar.MaxPosition()) bar.Position = bar.MaxPosition();
    return -bar.Position;
}

bool ScrollToRow(ListScrollBar& bar, std::int32_t row) {
    if (!bar.Visible) return false;
    const std::int64_t before = bar.Position;
    // Lies ListTop pixels above the row's outline, so row 0 scrolls fully home.
    const std::int64_t t = static_cast<std::int64_t>(row) * ListRowPitch;
    if (t < bar.Position) {
        bar.Position = t;
        ClampScrollPosition(bar);
    } else if (t + 50 > bar.Position + bar.LargeChange) {
        // Puts the row at the foot of the page, with 7 pixels below its outline. Row 20 on a page
        // of 300 gives 680 + 50 - 300 = 430.
        bar.Position = t + 50 - bar.LargeChange;
        ClampScrollPosition(bar);
    }
    return bar.Position != before;
}

ScrollBarUnits ScrollBarUnitsFor(const ListScrollBar& bar, std::int64_t limit) {
    ScrollBarUnits u;
    u.MaxPosition = std::max<std::int64_t>(bar.MaxPosition(), 0);
    // Rounded up so that the bar's range stays within limit. With a limit of 100, MaxPosition 250
    // gives Scale 3 and Maximum 84.
    u.Scale = std::max<std::int64_t>(1, (u.MaxPosition + limit - 1) / limit);
    u.Maximum = static_cast<int>((u.MaxPosition + u.Scale - 1) / u.Scale);
    u.PageStep = static_cast<int>(std::max<std::int64_t>(1, bar.LargeChange / u.Scale));
    u.SingleStep = static_cast<int>(std::max<std::int64_t>(1, bar.SmallChange / u.Scale));
    return u;
}

int ScrollBarUnits::ToValue(std::int64_t position) const {
    if (position >= MaxPosition) return Maximum;
    if (position <= 0) return 0;
    return static_cast<int>(position / Scale);
}

std::int64_t ScrollBarUnits::ToPosition(int value) const {
    // The last unit may be a partial one, so it maps to the exact end: with Scale 3, value 84
    // means 250, not 252.
    if (value >= Maximum) return MaxPosition;
    if (value <= 0) return 0;
    return value * Scale;
}

std::array<BarTick, 20> BarScaleTicks(int B, int dx) {
    std::array<BarTick, 20> ticks{};
    const int step = BarScaleStep(B);
    int y = BarFrameTop;
    // Each pass places a short and a long tick. For B = 200 the step is 10, so the first two are
    // at 18 and 28 and the last at 208.
    for (std::size_t k = 0; k < ticks.size(); k += 2) {
        y += step;
        ticks[k] = BarTick{y, 63 + dx};
        y += step;
        ticks[k + 1] = BarTick{y, 58 + dx};
    }
    return ticks;
}

int SectionNumberX(std::int64_t number, int dx) {
    int digits = 1;
    for (std::int64_t v = number < 0 ? -number : number; v >= 10; v /= 10) ++digits;
    // Allows 6 pixels a digit: 123 starts at 28 - 18 = 10.
    return 28 + dx - 6 * digits;
}

}  // namespace tarvis
