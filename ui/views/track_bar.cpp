/*
 * Draws a horizontal slider with tick marks of its own at the positive multiples of a step that
 * lie below a limit and within the slider's range. SetTicks and ClearTicks only store the two
 * numbers and ask for a repaint; paintEvent works the ticks out again each time. TickValues
 * applies the same rule but returns the values as a list.
 */
#include "ui/views/track_bar.h"

// Qt
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>
// Std
#include <algorithm>

namespace tarvis::ui {

TrackBar::TrackBar(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    // The groove leaves room above for the ticks; the style draws none of them.
    setTickPosition(QSlider::TicksAbove);
}

void TrackBar::ClearTicks() {
    step_ = 0;
    below_ = 0;
    update();
}

void TrackBar::SetTicks(std::int32_t step, std::int32_t below) {
    step_ = step;
    below_ = below;
    update();
}

std::vector<std::int32_t> TrackBar::TickValues() const {
    std::vector<std::int32_t> values;
    if (step_ <= 0) return values;
    // Rounds the minimum up to a multiple of the step, in 64 bits so that the sum cannot overflow:
    // minimum 1 and step 10 give 10. With below_ 30 the list is 10, 20, as the limit itself is
    // excluded.
    const std::int64_t first = (std::int64_t{minimum()} + step_ - 1) / step_ * step_;
    for (std::int64_t v = std::max<std::int64_t>(first, step_); v < below_ && v <= maximum(); v += step_)
        values.push_back(static_cast<std::int32_t>(v));
    return values;
}

// Asks the style where the handle would sit at this value, so a tick lines up with the handle's
// centre.
int TrackBar::TickX(int value) const {
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    opt.sliderPosition = value;
    opt.sliderValue = value;
    return style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this).center().x();
}

void TrackBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    // Leaves out the style's tick marks, which TicksAbove would otherwise allow.
    opt.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
    style()->drawComplexControl(QStyle::CC_Slider, &opt, &p, this);

    if (step_ <= 0) return;
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
    const int bottom = std::max(handle.top() - 1, 1);
    const int top = std::max(bottom - 4, 0);
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    // A longest run of 2 GiB with steps of 1000 has two million ticks: more
    // ticks than columns fill every column between the first and the last.
    const std::int64_t first =
        std::max<std::int64_t>((std::int64_t{minimum()} + step_ - 1) / step_ * step_, step_);
    const std::int64_t last = std::min<std::int64_t>(std::int64_t{below_} - 1, maximum()) / step_ * step_;
    if (first > last) return;
    if ((last - first) / step_ + 1 > width()) {
        for (int x = TickX(static_cast<int>(first)); x <= TickX(static_cast<int>(last)); ++x)
            p.drawLine(x, top, x, bottom);
        return;
    }
    for (std::int64_t v = first; v <= last; v += step_) {
        const int x = TickX(static_cast<int>(v));
        p.drawLine(x, top, x, bottom);
    }
}

}  // namespace tarvis::ui
