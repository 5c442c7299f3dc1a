#pragma once
// lib
#include "analysers/pattern_map.h"
#include "analysers/pattern_scanner.h"
#include "ui/views/section_map_view.h"
#include "ui/views/track_bar.h"
#include "ui/windows/analyser_base.h"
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
class PatternAnalysis;
}  // namespace tarvis

namespace tarvis::ui {

class MessageBoxes;

// The pattern analyser's window: sets the analysis's kind filters up from
// its panels and draws its map, the runs of equal, alternating and rising or
// falling bytes with the gaps between them, on two diagrams of its own.
class PatternWindow : public AnalyserBase {
    Q_OBJECT
public:
    PatternWindow(Session& session, PatternAnalysis& analysis, MessageBoxes& boxes,
                  QWidget* parent = nullptr);
    ~PatternWindow() override;

    // The entry of the map marked on both diagrams; -1 marks none.
    std::int32_t selectedEntry() const { return selectedEntry_; }
    // The bar row of an entry's top edge as the bar shows it now.
    std::uint16_t barRow(std::int32_t entry) const { return rows_.Y(entry); }

    // Controls under the names of the layout; index 0..2 is kind 1..3.
    std::array<QCheckBox*, 3> kindChecks{};
    std::array<QFrame*, 3> kindPanels{};
    std::array<QLabel*, 3> minimumLabels{};
    std::array<QLabel*, 3> longestLabels{};
    std::array<QLabel*, 3> statisticsLabels{};
    std::array<QLabel*, 3> colourLabels{};
    std::array<TrackBar*, 3> minimumLengths{};
    std::array<QComboBox*, 3> colourChoices{};
    QPushButton* transferButton = nullptr;
    QLineEdit* sampleLine = nullptr;
    MapViews* mapViews = nullptr;

    // Window operations.
    void setUpKindPanel(int kind, std::int32_t longest);
    void relayoutPatternView();

    // Runs each time the window becomes active (shown, or back from one of
    // our boxes): the scan, then panels, statistics and map follow it.
    void scanFile();
    void activated() override { scanFile(); }
    // Handlers; kind is 1..3.
    void showKind(int kind);
    void changeMinimumLength(int kind);
    void changeKindColour(int kind);
    void selectListEntry(std::int32_t entry);
    void selectBarEntry(std::int32_t entry);
    void transferMap();

protected:
    void paintEvent(QPaintEvent* event) override;    // the ticks under the sample line
    void resizeEvent(QResizeEvent* event) override;  // fitToHeight
    void released() override { releaseRuns(); }

private:
    void buildControls();
    void setUpWindow();
    void releaseRuns();
    void fitToHeight();
    void showScan();
    void showStatistics(int kind);
    void dropSelection();
    void showEntrySample(std::int32_t entry);
    KindFilters filtersOfPanels() const;

    PatternAnalysis& analysis_;
    std::int32_t selectedEntry_ = -1;
    ShowRows rows_;  // of the analysis's map on the bar as it is now
    std::unique_ptr<MapPaintSource> source_;
};

}  // namespace tarvis::ui
