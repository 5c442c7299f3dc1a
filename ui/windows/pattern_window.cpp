#include "ui/windows/pattern_window.h"

// lib
#include "core/code_sample.h"
#include "core/study_file.h"
#include "session/pattern_analysis.h"
#include "session/session.h"
#include "sectionmap/bar_layout.h"
#include "sectionmap/section_map.h"
#include "ui/platform/busy_cursor.h"
#include "ui/platform/command_guard.h"

#include "ui/platform/message_boxes.h"
#include "ui/platform/display_text.h"
#include "ui/views/widget_helpers.h"

// Qt
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
// Std
#include <algorithm>

namespace tarvis::ui {

namespace {

constexpr int kClientWidth = 663;
constexpr int kClientHeight = 671;

// Item k belongs to kind k + 1. The text is UTF-8 and has to go through QString::fromUtf8.
const char* const kKindCaptions[3] = {
    "Участки из одинаковых символов   (вида '00 00 00 00')",
    "Участки из чередующихся символов   (вида 'FF FE FF FE')",
    "Участки из возрастающих и убывающих последовательностей символов (вида '10 11 12 13')",
};

// Takes the place of the statistics when a scan leaves a kind's track bar disabled. The carriage
// return marks the line break, so the text is passed through DisplayText before it is set.
const QString kNotFound = QStringLiteral("Не обнаружено ни одного участка, отвечающего\rданным условиям");

// The map as this window draws it: every entry with its own last index, one
// pixel to the right of the main window's picture, the selection as the mark.
class ShowSource : public MapPaintSource {
public:
    ShowSource(const PatternMap& map, const ShowRows& rows, const std::int32_t& selected)
        : map_(map), rows_(rows), selected_(selected) {}
    std::int32_t EntryCount() const override { return map_.EntryCount(); }
    std::int32_t Start(std::int32_t i) const override { return map_.Entry(i).Start; }
    std::int32_t Last(std::int32_t i) const override { return map_.Entry(i).Last; }
    std::uint8_t Code(std::int32_t i) const override { return map_.Entry(i).Code; }
    std::uint16_t Y(std::int32_t i) const override { return rows_.Y(i); }
    std::int32_t Marked() const override {
        return selected_ >= 0 && selected_ < EntryCount() - 1 ? selected_ : -1;
    }
    int Shift() const override { return 1; }
    // Entries share at most the bytes where one ends and the next begins, so
    // the last indices rise with the starts.
    bool Rising() const override { return true; }

private:
    const PatternMap& map_;
    const ShowRows& rows_;
    const std::int32_t& selected_;
};

QFrame* MakeLoweredPanel(QWidget* parent, const QRect& place) {
    auto* panel = new QFrame(parent);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setLineWidth(1);
    panel->setGeometry(place);
    return panel;
}

// The black fill stays visible as a one-pixel frame, since the colour covers only the inside: 1 +
// 20 + 1 = 22 across and 1 + 10 + 1 = 12 down. The size equals the icon size set on the colour
// boxes.
QPixmap Swatch(std::uint32_t bgr) {
    QPixmap pixmap(22, 12);
    pixmap.fill(Qt::black);
    QPainter p(&pixmap);
    p.fillRect(1, 1, 20, 10, ColorFromBgr(bgr));
    return pixmap;
}

}  // namespace

PatternWindow::PatternWindow(Session& session, PatternAnalysis& analysis, MessageBoxes& boxes,
                             QWidget* parent)
    : AnalyserBase(session, boxes, NumberBaseKey::Consumed, parent), analysis_(analysis) {
    setWindowTitle(QStringLiteral("Поиск в файле участков простейших закономерностей"));
    setFont(WindowFont());
    source_ = std::make_unique<ShowSource>(analysis_.map(), rows_, selectedEntry_);
    buildControls();
    RunCommand(boxes_, [this] { setUpWindow(); });
    connect(&analysis_, &PatternAnalysis::scanned, this,
            [this] { RunCommand(boxes_, [this] { showScan(); }); });
    connect(&analysis_, &PatternAnalysis::minimumLengthChanged, this,
            [this](int kind) { RunCommand(boxes_, [this, kind] { showStatistics(kind); }); });
    connect(&analysis_, &PatternAnalysis::mapChanged, this,
            [this] { RunCommand(boxes_, [this] { relayoutPatternView(); }); });
    // Both maps in the new number base; the filters and so the map stay as they are.
    connect(&session_, &Session::numberBaseChanged, this, [this](bool showHex) {
        mapViews->SetShowHex(showHex);
        if (isVisible()) relayoutPatternView();
    });
}

// Left to Qt's parent ownership, mapViews would be deleted by a base class destructor, which runs
// after the members of this class, source_ among them, are already destroyed.
PatternWindow::~PatternWindow() {
    // The views read the source; they go before it.
    delete mapViews;
    mapViews = nullptr;
}

void PatternWindow::buildControls() {
    const int panelTops[3] = {32, 228, 432};
    const QRect checkPlaces[3] = {{8, 12, 305, 17}, {8, 208, 313, 17}, {8, 404, 313, 25}};
    for (int k = 0; k < 3; ++k) {
        const QString n = QString::number(k + 1);
        QCheckBox* check = k == 2 ? new WrappingCheckBox(QString::fromUtf8(kKindCaptions[k]), this)
                                  : new QCheckBox(QString::fromUtf8(kKindCaptions[k]), this);
        check->setObjectName(QStringLiteral("kindCheck") + n);
        check->setGeometry(checkPlaces[k]);
        check->setChecked(true);
        check->setFocusPolicy(Qt::ClickFocus);
        check->setToolTip(QStringLiteral("Отображить или нет участки с данным видом закономерности"));
        kindChecks[k] = check;

        QFrame* panel = MakeLoweredPanel(this, QRect(8, panelTops[k], 317, 161));
        panel->setObjectName(QStringLiteral("kindPanel") + n);
        kindPanels[k] = panel;

        QLabel* minimum = MakeLabel(panel, QStringLiteral("16"), 8, 4);
        minimum->setObjectName(QStringLiteral("minimumLabel") + n);
        minimum->setGeometry(8, 4, 12, 13);
        minimum->setToolTip(
            QStringLiteral("Минимально возможная длина отображаемых участков (всегда = 16 d)"));
        minimumLabels[k] = minimum;

        QLabel* longest = MakeLabel(panel, QStringLiteral("1000"), 278, 4);
        longest->setObjectName(QStringLiteral("longestLabel") + n);
        longest->setToolTip(
            QStringLiteral("Длина самого протяжённого участка (всегда в 10-ной системе счисления)"));
        longestLabels[k] = longest;

        auto* track = new TrackBar(panel);
        track->setObjectName(QStringLiteral("minimumLength") + n);
        track->setGeometry(4, 16, 309, 33);
        track->setRange(MinimumRunLength, 32);
        track->setValue(32);
        track->setPageStep(10);
        track->setSingleStep(1);
        track->setFocusPolicy(Qt::StrongFocus);
        track->setToolTip(QStringLiteral("Ползунок, определяющий минимальную длину отображаемых участков"));
        minimumLengths[k] = track;

        auto* statistics = new QLabel(panel);
        statistics->setObjectName(QStringLiteral("statisticsLabel") + n);
        statistics->setGeometry(8, 56, 305, 73);
        statistics->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        statistics->setWordWrap(true);
        statistics->setToolTip(QStringLiteral("Краткая характеристика по отображаемым сейчас участкам"));
        statisticsLabels[k] = statistics;

        QLabel* colour = MakeLabel(panel, QStringLiteral("Отобразить цветом"), 8, 136);
        colour->setObjectName(QStringLiteral("colourLabel") + n);
        colourLabels[k] = colour;

        auto* colourChoice = new QComboBox(panel);
        colourChoice->setObjectName(QStringLiteral("colourChoice") + n);
        colourChoice->setGeometry(116, 132, 193, 22);
        colourChoice->setMaxVisibleItems(7);
        colourChoice->setIconSize(QSize(22, 12));
        colourChoice->setFocusPolicy(Qt::ClickFocus);
        colourChoice->setToolTip(QStringLiteral(
            "Определяет цвет, которым на диаграммах будут отображаться участки данной закономерности"));
        colourChoices[k] = colourChoice;
    }
    kindChecks[2]->setEnabled(false);

    transferButton = new QPushButton(QStringLiteral("Перенести результаты в главное окно"), this);
    transferButton->setObjectName(QStringLiteral("transferButton"));
    transferButton->setGeometry(61, 608, 211, 25);
    transferButton->setAutoDefault(false);
    transferButton->setToolTip(
        QStringLiteral("Отображаемая сейчас диаграмма будет перенесена в главное окно корруптора "
                       "и наложена поверх уже имеющейся там"));

    sampleLine = new QLineEdit(this);
    sampleLine->setObjectName(QStringLiteral("sampleLine"));
    sampleLine->setGeometry(20, 646, 293, 19);
    sampleLine->setReadOnly(true);
    sampleLine->setFrame(false);
    // Three pixels in, like the main window's sample, so that the ticks under
    // the field stand under the separators.
    sampleLine->setTextMargins(1, 0, 0, 0);
    sampleLine->setFont(MonoFont(11, 7));
    sampleLine->setFocusPolicy(Qt::ClickFocus);
    SetPaletteColor(sampleLine, QPalette::Base, palette().color(QPalette::Window));
    SetPaletteColor(sampleLine, QPalette::Text, ColorFromBgr(0x00CF0000));
    sampleLine->setToolTip(
        QStringLiteral("Показывает код начала участка, отмеченного на диаграммах чертой (по "
                       "состоянию на момент загрузки файла в программу)"));

    mapViews = new MapViews(*source_, session_.showHex(), this);
    mapViews->ListPanel()->setGeometry(338, 2, 175, 664);
    mapViews->ListPanel()->setToolTip(
        QStringLiteral("Схематичная диаграмма, где все участки показаны отрезками равной длины. Здесь "
                       "отображены индексы первого и последнего байтов участка, а также его длина"));
    mapViews->BarPanel()->setGeometry(520, 2, 137, 664);
    mapViews->BarPanel()->setToolTip(
        QStringLiteral("Диаграмма, олицетворяющая собой файл, местоположение и размеры участков показаны на "
                       "ней в истинных пропорциях (с погрешностью в 1 пиксель)"));

    // Tab order: the check boxes, colour boxes and sampleLine are no tab stops, so
    // the keys go list, track bars, button.
    const QList<QWidget*> order = {
        kindChecks[0],     mapViews->ListScroller(), minimumLengths[0], colourChoices[0],
        kindChecks[1],     minimumLengths[1],        colourChoices[1],  kindChecks[2],
        minimumLengths[2], colourChoices[2],         transferButton,    sampleLine};
    for (qsizetype i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);

    for (int k = 0; k < 3; ++k) {
        const int kind = k + 1;
        connect(kindChecks[k], &QCheckBox::toggled, this, [this, kind] { showKind(kind); });
        connect(minimumLengths[k], &QSlider::valueChanged, this, [this, kind] { changeMinimumLength(kind); });
    }
    connect(mapViews, &MapViews::ListSectionPressed, this, [this](int k) { selectListEntry(k); });
    connect(mapViews, &MapViews::BarSectionPressed, this, [this](int k) { selectBarEntry(k); });
    connect(transferButton, &QPushButton::clicked, this, [this] { transferMap(); });
}

void PatternWindow::setUpWindow() {
    // Only the height may change, never below the design height.
    setMinimumSize(kClientWidth, kClientHeight);
    setMaximumWidth(kClientWidth);
    resize(kClientWidth, kClientHeight);
    mapViews->ListPanel()->resize(mapViews->ListPanel()->width(), height() - 7);
    mapViews->BarPanel()->resize(mapViews->BarPanel()->width(), height() - 7);
    mapViews->FollowPanelHeights();
    const int selected[3] = {4, 5, 6};
    for (int k = 0; k < 3; ++k) {
        // Item i is code i + 1.
        for (int i = 0; i < 7; ++i)
            colourChoices[k]->addItem(QIcon(Swatch(SectionColors[static_cast<std::size_t>(i) + 1])),
                                      QString::fromUtf8(VerdictCaptions[static_cast<std::size_t>(i) + 1]));
        colourChoices[k]->setEnabled(true);
        colourChoices[k]->setCurrentIndex(selected[k]);
        const int kind = k + 1;
        connect(colourChoices[k], &QComboBox::currentIndexChanged, this,
                [this, kind] { changeKindColour(kind); });
    }
    analysis_.setFilters(filtersOfPanels());
}

KindFilters PatternWindow::filtersOfPanels() const {
    KindFilters filters{};
    for (std::size_t k = 0; k < 3; ++k)
        filters[k] = {kindChecks[k]->isChecked(), minimumLengths[k]->value(),
                      static_cast<std::uint8_t>(colourChoices[k]->currentIndex() + 1)};
    return filters;
}

void PatternWindow::scanFile() {
    const BusyCursor busy;
    analysis_.scan();
}

// The panels are set up from the new scan; the handlers they fire on the way
// reach the analysis, and what they show is replaced below.
void PatternWindow::showScan() {
    for (int kind = 1; kind <= 3; ++kind) setUpKindPanel(kind, analysis_.longest(kind));
    for (int kind = 1; kind <= 3; ++kind) showStatistics(kind);
    sampleLine->setText(QStringLiteral("12 первых байт участка (+ 2 байта до)"));
    selectedEntry_ = -1;
    if (minimumLengths[0]->isEnabled()) minimumLengths[0]->setFocus();
}

void PatternWindow::showStatistics(int kind) {
    const int k = kind - 1;
    const QString text = minimumLengths[k]->isEnabled()
                             ? QString::fromStdString(analysis_.statistics(kind, DecimalSeparator()))
                             : kNotFound;
    statisticsLabels[k]->setText(DisplayText(text));
}

void PatternWindow::setUpKindPanel(int kind, std::int32_t longest) {
    const int k = kind - 1;
    QLabel* label = longestLabels[k];
    label->setText(QString::number(longest));
    label->adjustSize();
    label->move(kindPanels[k]->width() - label->width() - 10, label->y());

    TrackBar* track = minimumLengths[k];
    // Lowering the maximum pulls a position above it down, which runs the handler.
    if (longest >= track->minimum()) track->setMaximum(longest);
    track->ClearTicks();
    const bool found = longest >= MinimumRunLength;
    kindChecks[k]->setChecked(found);
    kindChecks[k]->setEnabled(found);
    for (QLabel* l : {minimumLabels[k], longestLabels[k], statisticsLabels[k]}) l->setEnabled(found);
    colourLabels[k]->setVisible(found);
    colourChoices[k]->setVisible(found);
    track->setEnabled(found);
    if (found) {
        const std::int32_t step = TickStep(longest);
        track->setPageStep(step);
        track->SetTicks(step, longest);
    }
}

// A new map, size or number base: the bar rows and the list are laid out
// again and both diagrams repainted; the map itself is the analysis's.
void PatternWindow::relayoutPatternView() {
    rows_ = ShowRows(analysis_.map(), BarHeight(mapViews->BarPanel()->height()));
    mapViews->LayoutList();
    mapViews->RepaintMaps();
}

void PatternWindow::dropSelection() {
    selectedEntry_ = -1;
    sampleLine->clear();
    mapViews->RepaintMaps();
}

void PatternWindow::showKind(int kind) {
    RunCommand(boxes_, [this, kind] {
        const int k = kind - 1;
        const bool on = kindChecks[k]->isChecked();
        for (QWidget* w :
             std::initializer_list<QWidget*>{minimumLabels[k], longestLabels[k], statisticsLabels[k],
                                             colourLabels[k], minimumLengths[k], colourChoices[k]})
            w->setEnabled(on);
        dropSelection();
        analysis_.setShown(kind, on);
    });
}

void PatternWindow::changeMinimumLength(int kind) {
    RunCommand(boxes_, [this, kind] {
        dropSelection();
        analysis_.setMinimumLength(kind, minimumLengths[kind - 1]->value());
    });
}

void PatternWindow::changeKindColour(int kind) {
    RunCommand(boxes_, [this, kind] {
        analysis_.setCode(kind, static_cast<std::uint8_t>(colourChoices[kind - 1]->currentIndex() + 1));
    });
}

void PatternWindow::showEntrySample(std::int32_t entry) {
    const TShowEntry e = analysis_.map().Entry(entry);
    const std::int64_t length = std::int64_t{e.Last} - e.Start + 1;
    sampleLine->setText(QString::fromStdString(
        OpenedSampleLine(session_.study(), e.Start,
                         static_cast<std::int32_t>(std::min<std::int64_t>(length, INT32_MAX)), 12)));
    selectedEntry_ = entry;
}

void PatternWindow::selectListEntry(std::int32_t entry) {
    RunCommand(boxes_, [this, entry] {
        if (analysis_.map().EntryCount() < 2) return;
        showEntrySample(entry);
        mapViews->RepaintMaps();
    });
}

void PatternWindow::selectBarEntry(std::int32_t entry) {
    RunCommand(boxes_, [this, entry] {
        if (analysis_.map().EntryCount() < 2) return;
        showEntrySample(entry);
        mapViews->ScrollToEntry(entry);
        mapViews->RepaintMaps();
    });
}

void PatternWindow::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    QPainter p(this);
    PaintSampleTicks(p, sampleLine->geometry().topLeft() + QPoint(41, 20), 3, 4, 4);
}

void PatternWindow::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    RunCommand(boxes_, [this] { fitToHeight(); });
}

void PatternWindow::fitToHeight() {
    // The panels follow the bottom edge.
    mapViews->ListPanel()->resize(mapViews->ListPanel()->width(), height() - 7);
    mapViews->BarPanel()->resize(mapViews->BarPanel()->width(), height() - 7);
    mapViews->FollowPanelHeights();
    if (analysis_.map().EntryCount() > 0) relayoutPatternView();
}

void PatternWindow::transferMap() {
    RunCommand(boxes_, [this] {
        analysis_.transfer();
        close();
    });
}

void PatternWindow::releaseRuns() {
    selectedEntry_ = -1;
    analysis_.release();
}

}  // namespace tarvis::ui
