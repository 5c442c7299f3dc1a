#pragma once
// lib
#include "analysers/pattern_map.h"
#include "analysers/pattern_scanner.h"
#include "ui/views/section_map_view.h"
// Qt
#include <QDialog>
#include <QPen>
#include <QSlider>
// Std
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tarvis {
class SectionMap;
class StudyFile;
}  // namespace tarvis

namespace tarvis::ui {

class MessageBoxes;
class TForm1;

// A minimum-length track bar: its tick marks stand at chosen values (the
// toolkit's own ticks are evenly spaced from the minimum), above the groove.
class TTrackBar : public QSlider {
public:
    explicit TTrackBar(QWidget* parent);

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

// The pattern analyser: the runs of equal, alternating and rising or falling
// bytes as a map of its own, filtered per kind, and its transfer onto the
// section map.
class TForm3 : public QDialog {
    Q_OBJECT
public:
    TForm3(StudyFile& study, SectionMap& map, TForm1& form1, MessageBoxes& boxes, QWidget* parent = nullptr);
    ~TForm3() override;

    // The runs of the last scan and the map shown; both alive only while the window is open.
    TArrayTotal ArrayTotal;
    TArrayShow ArrayShow;
    // Entry of ArrayShow marked on both diagrams; -1 marks none.
    std::int32_t SelectedEntry = -1;

    // Controls under the names of the layout; index 0..2 is kind 1..3.
    std::array<QCheckBox*, 3> CheckBox{};
    std::array<QFrame*, 3> KindPanel{};     // Panel_01 .. Panel_03
    std::array<QLabel*, 3> lbMinimum{};     // lb11, lb21, lb31
    std::array<QLabel*, 3> lbLongest{};     // lb12 ...
    std::array<QLabel*, 3> lbStatistics{};  // lb13 ...
    std::array<QLabel*, 3> lbColour{};      // lb14 ...
    std::array<TTrackBar*, 3> TrackBar{};
    std::array<QComboBox*, 3> ColorBox{};
    QPushButton* Button1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    MapViews* Views = nullptr;  // Panel1 with PaintBox1 and ScrollBar1, Panel2 with PaintBox2

    // Window operations.
    void SetupKindPanel(int kind, std::int32_t longest);
    void RefreshPatternView();
    void RelayoutPatternView();

    // Runs each time the window becomes active (shown, or back from one of
    // our boxes): scan, panels, statistics, map.
    void FormActivate();
    // Handlers; kind is 1..3.
    void CheckBoxClick(int kind);
    void TrackBarChange(int kind);
    void ColorBoxSelect(int kind);
    void PaintBox1MouseDown(std::int32_t entry);
    void PaintBox2MouseDown(std::int32_t entry);
    void Button1Click();

    int ActivationCount() const { return activationCount_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;                // FormPaint
    void resizeEvent(QResizeEvent* event) override;              // FormResize
    bool eventFilter(QObject* watched, QEvent* event) override;  // FormKeyDown
    void done(int result) override;

private:
    void BuildControls();
    void FormCreate();
    void FormClose();
    void FormKeyDown();
    void FormResize();
    void ShowEntrySample(std::int32_t entry);
    void RunFormCloseOnce();

    StudyFile& study_;
    SectionMap& map_;
    TForm1& form1_;
    MessageBoxes& boxes_;
    std::unique_ptr<MapPaintSource> source_;
    RunLengthTable lengths_;  // of ArrayTotal, for the statistics
    QPen pen_;                // the window's own drawing pen
    int activationCount_ = 0;
    bool closedThisShowing_ = true;
};

}  // namespace tarvis::ui
