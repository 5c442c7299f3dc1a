#pragma once
// lib
#include "analysers/frequency_table.h"
#include "ui/windows/analyser_base.h"
// Qt
#include <QImage>
// Std
#include <cstdint>

class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPainter;
class QPushButton;

namespace tarvis {
class FrequencyAnalysis;
}  // namespace tarvis

namespace tarvis::ui {

class MessageBoxes;
class HexEdit;

// The byte frequency window: sets the analysis's range up from its fields and
// shows its counts of the file as it was opened: the statistics, a histogram
// of the 256 values and a readout of the value under the mouse. It never
// writes anything.
class FrequencyWindow : public AnalyserBase {
    Q_OBJECT
public:
    FrequencyWindow(Session& session, FrequencyAnalysis& analysis, MessageBoxes& boxes,
                    QWidget* parent = nullptr);
    ~FrequencyWindow() override;

    // Controls; client-area coordinates.
    QLabel* rangeFromLabel = nullptr;
    HexEdit* rangeFirst = nullptr;
    QLabel* rangeFirstUnit = nullptr;
    HexEdit* rangeLast = nullptr;
    QLabel* rangeLastUnit = nullptr;
    QPushButton* analyseButton = nullptr;
    QGroupBox* rangeInfoGroup = nullptr;
    QLabel* rangeStatistics = nullptr;  // statistics of the analysed range
    QGroupBox* valueInfoGroup = nullptr;
    QLabel* valueReadout = nullptr;  // readout of the value under the mouse
    QFrame* histogramPanel = nullptr;
    QWidget* histogram = nullptr;     // the histogram
    QLineEdit* sampleLine = nullptr;  // first bytes of the range as opened

    // The value drawn highlighted, under the mouse; -1: none.
    int highlightedValue() const { return highlightedValue_; }
    // The histogram row of the top of a value's bar.
    int barTop(int value) const { return bars_[static_cast<std::size_t>(value)].BarTop; }

public:  // handlers
    void analyseRange();
    // Enter in either range field analyses the range.
    void analyseOnEnter(QChar key);
    void paintHistogram(QPainter& canvas);
    void highlightValueAt(int x);
    // Each activation: the range and the number base of the session.
    void followMainRange();
    void setUpWindow();
    void paintSampleTicks(QPainter& canvas);
    void fitToHeight();
    void releaseTable();

    // The 256 bars, each in its colour; the brush is white afterwards.
    void drawBars(QPainter& canvas);

protected:
    void activated() override { followMainRange(); }
    void released() override { releaseTable(); }
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildControls();
    void showAnalysis();
    void computeBarTops();
    void drawBar(QPainter& canvas, int value);
    // What the histogram shows; drawn anew when it no longer fits the widget.
    void renderPicture();
    void showRangeUnits();

    FrequencyAnalysis& analysis_;
    // The counts of the last analysis with their bar rows for the histogram's height.
    FrequencyTable bars_{};
    int highlightedValue_ = -1;

    // The histogram keeps its picture between paints, so the readout can
    // redraw bars alone and an activation leaves the last histogram standing.
    QImage picture_;
    bool pictureValid_ = false;
};

}  // namespace tarvis::ui
