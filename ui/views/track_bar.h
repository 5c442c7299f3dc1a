#pragma once
// Qt
#include <QSlider>
// Std
#include <cstdint>
#include <vector>

namespace tarvis::ui {

// A minimum-length track bar: its tick marks stand at chosen values (the
// toolkit's own ticks are evenly spaced from the minimum), above the groove.
class TrackBar : public QSlider {
public:
    explicit TrackBar(QWidget* parent);

    void ClearTicks();
    // Ticks at step, 2 step, 3 step ... for every multiple below `below`; a
    // multiple under the minimum lies outside the range and shows none.
    void SetTicks(std::int32_t step, std::int32_t below);
    // The values that carry a tick, in ascending order.
    std::vector<std::int32_t> TickValues() const;
    // Column of the thumb's middle at a value, where its tick stands.
    int TickX(int value) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::int32_t step_ = 0;
    std::int32_t below_ = 0;
};

}  // namespace tarvis::ui
