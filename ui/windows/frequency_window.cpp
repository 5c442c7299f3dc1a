#include "ui/windows/frequency_window.h"

// lib
#include "analysers/frequency_table.h"
#include "core/code_sample.h"
#include "core/number_text.h"
#include "core/study_file.h"
#include "session/frequency_analysis.h"
#include "session/session.h"
#include "ui/platform/busy_cursor.h"
#include "ui/platform/command_guard.h"

#include "ui/platform/message_boxes.h"
#include "ui/views/hex_edit.h"

#include "ui/platform/display_text.h"
#include "ui/views/widget_helpers.h"
// Qt
#include <QApplication>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTextOption>
// Std
#include <optional>
#include <utility>

namespace tarvis::ui {

namespace {

constexpr int kClientWidth = 842;
constexpr int kClientHeight = 669;
// This height includes the window frame; showEvent() takes the frame off to get the least client
// height.
constexpr int kMinimumWindowHeight = 300;
// histogramPanel ends 44 rows above the client area's bottom edge, sampleLine starts 31 rows above it.
constexpr int kPanelBottomGap = kClientHeight - 128 - 497;
constexpr int kEditBottomGap = kClientHeight - 638;
// Counting this many bytes takes long enough to be noticed.
constexpr std::int32_t kBusyLength = 16 << 20;

const QColor kBandGrey = ColorFromBgr(0x00F0F0F0);
const QColor kNavy = ColorFromBgr(0x00800000);
const QColor kLime = ColorFromBgr(0x0000FF00);
const QColor kBlue = ColorFromBgr(0x00FF0000);
const QColor kRed = ColorFromBgr(0x000000FF);
const QColor kOrange = ColorFromBgr(0x000080FF);

// A label whose tabs stand every eight average characters, so that the
// numbers after them line up in one column.
class TabbedLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    // Replaces QLabel's painting altogether, so only the text, the font and the window text colour
    // take effect here; the label's alignment and word wrap settings do not.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QTextOption option(Qt::AlignLeft | Qt::AlignTop);
        option.setWrapMode(QTextOption::NoWrap);
        // The stop follows the label's font: an average width of 5 pixels gives stops every 40.
        option.setTabStopDistance(8 * fontMetrics().averageCharWidth());
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(QRectF(contentsRect()), text(), option);
    }
};

QLabel* MakeTabbedLabel(QWidget* parent, const QRect& geometry) {
    auto* label = new TabbedLabel(parent);
    label->setGeometry(geometry);
    // Opaque, so a new text repaints the label alone and not the group box under it.
    label->setAutoFillBackground(true);
    return label;
}

// The scale's labels: a narrow face, so "100,00%" fits the 38 columns right of the mark.
QFont ScaleFont() {
    QFont f(QStringLiteral("Liberation Sans Narrow"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(11);
    return f;
}

}  // namespace

FrequencyWindow::FrequencyWindow(Session& session, FrequencyAnalysis& analysis, MessageBoxes& boxes,
                                 QWidget* parent)
    : AnalyserBase(session, boxes, NumberBaseKey::PassedOn, parent), analysis_(analysis) {
    setWindowTitle(QStringLiteral("Подсчёт частоты встречаемости байт на указанном участке"));
    setFont(WindowFont());
    buildControls();
    RunCommand(boxes_, [this] { setUpWindow(); });
    // The range fields and their units in the new number base; the statistics
    // show both systems and the axis is always hexadecimal, so they stay.
    connect(&session_, &Session::numberBaseChanged, this, [this](bool hex) {
        rangeFirst->SetShowHex(hex);
        rangeLast->SetShowHex(hex);
        showRangeUnits();
    });
    connect(&analysis_, &FrequencyAnalysis::analysed, this,
            [this] { RunCommand(boxes_, [this] { showAnalysis(); }); });
    // The analysis's range follows the session's: a range set while the
    // window is open shows at once, over a field's edit not yet analysed.
    connect(&analysis_, &FrequencyAnalysis::rangeChanged, this,
            [this](std::int32_t first, std::int32_t last) {
                rangeFirst->ShowValue(first);
                rangeLast->ShowValue(last);
            });
}

FrequencyWindow::~FrequencyWindow() = default;

void FrequencyWindow::buildControls() {
    // Created in tab order, so the focus chain follows it.
    rangeFromLabel = MakeLabel(this, QStringLiteral("Анализируемый участок:   с"), 8, 16);
    const auto makeField = [this](int x, const QString& hint) {
        auto* field = new HexEdit(boxes_, this);
        field->SetValueMax(0);
        field->SetValue(0);
        field->SetValueMin(0);
        field->SetShowHex(true);
        field->setGeometry(x, 12, 70, 21);
        field->setToolTip(hint);
        return field;
    };
    rangeFirst = makeField(160, QStringLiteral("Индекс первого байта анализируемого участка"));
    rangeFirstUnit = MakeLabel(this, QStringLiteral("h   по"), 232, 16);
    rangeLast = makeField(268, QStringLiteral("Индекс последнего байта анализируемого участка"));
    rangeLastUnit = MakeLabel(this, QStringLiteral("h"), 340, 16);

    analyseButton = new QPushButton(QStringLiteral("Выполнить анализ"), this);
    analyseButton->setGeometry(384, 8, 169, 25);
    analyseButton->setAutoDefault(true);
    analyseButton->setToolTip(QStringLiteral(
        "Проанализировать участок (а именно, будет рассмотрено состояние файла, существовавшее в момент его "
        "загрузки в корруптор)"));
    setTabOrder(rangeFirst, rangeLast);
    setTabOrder(rangeLast, analyseButton);

    rangeInfoGroup = new QGroupBox(QStringLiteral("Информация о проанализированном участке:"), this);
    rangeInfoGroup->setGeometry(8, 40, 321, 77);
    rangeStatistics = MakeTabbedLabel(rangeInfoGroup, {8, 16, 305, 53});
    {
        // Slightly tighter than the window font, so the longest caption keeps
        // a gap before the column of numbers and the largest indices fit.
        QFont f = rangeStatistics->font();
        f.setLetterSpacing(QFont::AbsoluteSpacing, -0.2);
        rangeStatistics->setFont(f);
    }
    rangeStatistics->setToolTip(
        QStringLiteral("Несколько простых чисел, характеризующих проанализированный участок в целом"));

    valueInfoGroup = new QGroupBox(QStringLiteral("Информация о значении байта"), this);
    valueInfoGroup->setGeometry(352, 40, 201, 77);
    valueReadout = MakeTabbedLabel(valueInfoGroup, {8, 16, 185, 53});
    valueReadout->setToolTip(
        QStringLiteral("Несколько простых чисел, характеризующих частоту встречаемости конкретного "
                       "значения на проанализированном участке"));

    histogramPanel = new QFrame(this);
    histogramPanel->setGeometry(8, 128, 826, 497);
    histogramPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    histogramPanel->setLineWidth(1);
    SetPaletteColor(histogramPanel, QPalette::Window, Qt::white);
    histogramPanel->setAutoFillBackground(true);
    histogram = new QWidget(histogramPanel);
    histogram->setGeometry(1, 1, 824, 495);
    histogram->setAttribute(Qt::WA_OpaquePaintEvent);
    histogram->setMouseTracking(true);
    histogram->setFont(WindowFont());
    histogram->setToolTip(QStringLiteral(
        "Схематичное изображение, характеризующее частоту встречаемости (в %) всех значений байт на "
        "проанализированном участке. Сумма всех столбцов = 100%"));
    histogram->installEventFilter(this);

    sampleLine = new QLineEdit(this);
    sampleLine->setGeometry(22, 638, 797, 19);
    sampleLine->setReadOnly(true);
    sampleLine->setFocusPolicy(Qt::ClickFocus);  // reached by click, never by Tab
    sampleLine->setFont(MonoFont(11, 7));
    SetPaletteColor(sampleLine, QPalette::Base, palette().color(QPalette::Window));
    SetPaletteColor(sampleLine, QPalette::Text, ColorFromBgr(0x00CF0000));
    sampleLine->setToolTip(QStringLiteral(
        "Код начала проанализированного участка в файле (на момент загрузки его в программу)"));

    connect(analyseButton, &QPushButton::clicked, this, [this] { analyseRange(); });
    for (HexEdit* field : {rangeFirst, rangeLast})
        connect(field, &HexEdit::keyTyped, this, [this](QChar key) { analyseOnEnter(key); });
}

void FrequencyWindow::setUpWindow() {
    // Only the height may change.
    setFixedWidth(kClientWidth);
    setMinimumHeight(kMinimumWindowHeight);
    resize(kClientWidth, kClientHeight);
}

void FrequencyWindow::analyseRange() {
    RunCommand(boxes_, [this] {
        const std::int32_t first = rangeFirst->Value();
        const std::int32_t last = rangeLast->Value();
        std::optional<BusyCursor> busy;
        if (std::int64_t{last} - first >= kBusyLength) busy.emplace();
        // The fields' upper limit is the main window's, the file's last index:
        // a range past it is left alone.
        if (analysis_.analyse(first, last) == FrequencyAnalysis::Outcome::Reversed) {
            busy.reset();
            boxes_.Warning(QStringLiteral(
                "Границы анализируемого участка выставлены некорректно. Пожалуйста, поправьте."));
        }
    });
}

void FrequencyWindow::showAnalysis() {
    const std::int32_t first = analysis_.rangeFirst();
    bars_ = *analysis_.table();
    computeBarTops();
    highlightedValue_ = -1;
    const char separator = DecimalSeparator();
    rangeStatistics->setText(DisplayText(QString::fromStdString(
        RangeStatistics(first, analysis_.rangeLast(),
                        static_cast<std::int64_t>(session_.study().OriginalBytes.size()), separator))));
    valueReadout->clear();

    const QString sample =
        QString::fromStdString(CodeSample(session_.study(), first, analysis_.analysedLength(), 36));
    sampleLine->setText(sample.left(sample.size() / 2 - 1));
    sampleLine->setCursorPosition(0);

    renderPicture();
    histogram->update();
}

void FrequencyWindow::analyseOnEnter(QChar key) {
    if (key == QLatin1Char('\r')) analyseRange();
}

void FrequencyWindow::computeBarTops() {
    ComputeBarTops(bars_, analysis_.maxFrequency(), histogram->height());
}

void FrequencyWindow::renderPicture() {
    const qreal ratio = histogram->devicePixelRatioF();
    // The image is sized in device pixels but painted in widget coordinates: at a ratio of 2, a
    // histogram of 824 by 495 gets 1648 by 990 pixels, and the drawing code needs no scaling.
    picture_ = QImage(histogram->size() * ratio, QImage::Format_RGB32);
    picture_.setDevicePixelRatio(ratio);
    picture_.fill(Qt::white);
    QPainter canvas(&picture_);
    RunCommand(boxes_, [&] { paintHistogram(canvas); });
    // Set even when there is no result, so the plain white picture is reused too.
    pictureValid_ = true;
}

void FrequencyWindow::paintHistogram(QPainter& canvas) {
    if (!analysis_.hasResult() || !analysis_.table()) return;
    const FrequencyTable& table = *analysis_.table();
    const std::int32_t length = analysis_.analysedLength();
    const std::int32_t maxFrequency = analysis_.maxFrequency();
    const int h = histogram->height();
    const int b = HistogramBaseline(h);
    const int chartWidth = ChartRight - ChartLeft;

    // Stripes as high as the uniform share, light grey first.
    const std::vector<int> rows = BandRows(length, maxFrequency, h);
    for (std::size_t k = 1; k < rows.size(); ++k)
        canvas.fillRect(QRect(ChartLeft, rows[k], chartWidth, rows[k - 1] - rows[k]),
                        k % 2 ? kBandGrey : QColor(Qt::white));
    canvas.fillRect(QRect(ChartLeft, 0, chartWidth, 10), Qt::white);

    drawBars(canvas);

    // Scale marks right of the bars: the uniform share and the tallest bar's share.
    canvas.setBackgroundMode(Qt::OpaqueMode);
    canvas.setBackground(Qt::white);
    canvas.setPen(kLime);
    canvas.setFont(ScaleFont());
    const int uniformRow = UniformShareRow(length, maxFrequency, h);
    const auto mark = [&](int row, int textTop, const QString& text) {
        canvas.fillRect(QRect(ChartRight + 1, row, 5, 1), kNavy);
        canvas.drawText(QRect(786, textTop, histogram->width(), h), Qt::AlignLeft | Qt::AlignTop, text);
    };
    mark(uniformRow, uniformRow - 1, QString::fromLatin1(UniformShareText));
    mark(10, 9, QString::fromStdString(TopShareText(maxFrequency, length, DecimalSeparator())));

    // Value axis: groups of 16 bars framed by two lines and labelled with their first and last value.
    canvas.setFont(MonoFont(11, 7));
    for (int g = 0; g < 16; ++g) {
        const int x = ChartLeft + 48 * g;
        canvas.fillRect(QRect(x, b + 2, 1, 16), kNavy);
        canvas.drawText(QRect(x + 2, b + 2, 28, 16), Qt::AlignLeft | Qt::AlignTop,
                        QString::fromStdString(ByteHexText(static_cast<std::uint8_t>(16 * g))));
        canvas.drawText(QRect(x + 30, b + 2, 17, 16), Qt::AlignLeft | Qt::AlignTop,
                        QString::fromStdString(ByteHexText(static_cast<std::uint8_t>(16 * g + 15))));
        canvas.fillRect(QRect(x + 47, b + 2, 1, 16), kNavy);
    }
    canvas.setBackgroundMode(Qt::TransparentMode);

    // Values that do not occur at all.
    for (int v = 0; v < 256; ++v)
        if (table[static_cast<std::size_t>(v)].Count == 0)
            canvas.fillRect(QRect(ChartLeft + BarWidth * v, b + 16, BarWidth, 3), kOrange);
}

void FrequencyWindow::drawBar(QPainter& canvas, int value) {
    const int top = bars_[static_cast<std::size_t>(value)].BarTop;
    const int b = HistogramBaseline(histogram->height());
    const QColor color = value == highlightedValue_ ? kLime : value % 2 ? kRed : kBlue;
    if (top < b) canvas.fillRect(QRect(ChartLeft + BarWidth * value, top, BarWidth, b - top), color);
}

void FrequencyWindow::drawBars(QPainter& canvas) {
    if (!analysis_.table()) return;
    for (int v = 0; v < 256; ++v) drawBar(canvas, v);
}

void FrequencyWindow::highlightValueAt(int x) {
    RunCommand(boxes_, [this, x] {
        if (!analysis_.hasResult() || !analysis_.table()) return;
        const int before = std::exchange(highlightedValue_, HistogramValueAt(x));
        const int value = highlightedValue_;
        if (value < 0)
            valueReadout->clear();
        else
            valueReadout->setText(DisplayText(QString::fromStdString(
                ValueReadout(value, (*analysis_.table())[static_cast<std::size_t>(value)].Count,
                             analysis_.analysedLength(), DecimalSeparator()))));
        if (value == before) return;
        if (!pictureValid_) {
            histogram->update();
            return;
        }
        // Only the bar that loses the highlight and the one that gains it
        // change colour; every other bar already stands in the picture.
        QPainter canvas(&picture_);
        QRegion changed;
        for (int v : {before, value}) {
            if (v < 0) continue;
            drawBar(canvas, v);
            changed += QRect(ChartLeft + BarWidth * v, 0, BarWidth, histogram->height());
        }
        canvas.end();
        histogram->update(changed);
    });
}

void FrequencyWindow::showRangeUnits() {
    const bool hex = session_.showHex();
    ShowIndexUnit(rangeFirstUnit, hex, QStringLiteral("   по"));
    ShowIndexUnit(rangeLastUnit, hex);
}

void FrequencyWindow::followMainRange() {
    analysis_.activate();
    const auto copyRange = [this](HexEdit* field, std::int32_t value) {
        field->SetValueMax(session_.lastIndex());
        field->SetValue(value);
        field->SetShowHex(session_.showHex());
    };
    copyRange(rangeFirst, analysis_.rangeFirst());
    copyRange(rangeLast, analysis_.rangeLast());
    showRangeUnits();
    sampleLine->setText(QStringLiteral("Первые 36 байтов рассматриваемого участка (+2 байта до него)"));
    sampleLine->setCursorPosition(0);
    rangeFirst->setFocus(Qt::OtherFocusReason);
    rangeFirst->selectAll();
}

void FrequencyWindow::paintSampleTicks(QPainter& canvas) {
    // Long ticks under the separators before bytes 0, 8, 16, 24 and 32 of the
    // strip, short ones under those before bytes 4, 12, 20 and 28.
    PaintSampleTicks(canvas, sampleLine->pos() + QPoint(41, 20), 9, 9, 3);
}

void FrequencyWindow::fitToHeight() {
    histogramPanel->resize(histogramPanel->width(),
                           std::max(2, height() - histogramPanel->y() - kPanelBottomGap));
    histogram->resize(histogramPanel->width() - 2, histogramPanel->height() - 2);
    sampleLine->move(sampleLine->x(), height() - kEditBottomGap);
    if (analysis_.maxFrequency() != 0 && analysis_.table()) computeBarTops();
    pictureValid_ = false;
    histogram->update();
}

void FrequencyWindow::releaseTable() {
    analysis_.release();
}

bool FrequencyWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == histogram) {
        if (event->type() == QEvent::Paint) {
            // Sizes are compared in widget coordinates, so the device pixel ratio does not make a
            // current picture look outdated.
            if (!pictureValid_ || picture_.deviceIndependentSize().toSize() != histogram->size())
                renderPicture();
            QPainter p(histogram);
            const QRect dirty = static_cast<QPaintEvent*>(event)->rect();
            // The target is in widget coordinates and the source in device pixels: at a ratio of
            // 2, a dirty strip at x 10, 3 wide, is read from x 20, 6 wide.
            p.drawImage(dirty, picture_,
                        QRectF(QPointF(dirty.topLeft()) * picture_.devicePixelRatio(),
                               QSizeF(dirty.size()) * picture_.devicePixelRatio()));
            // The event ends here, so the histogram's own paint handler does not run.
            return true;
        }
        if (event->type() == QEvent::MouseMove) {
            highlightValueAt(static_cast<QMouseEvent*>(event)->position().toPoint().x());
            return false;
        }
    }
    return AnalyserBase::eventFilter(watched, event);
}

// Enter belongs to the field or button that has the focus; the dialog does
// not press a default button on top of it.
void FrequencyWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    // Other keys keep the dialog's usual handling, so Escape still closes the window.
    QDialog::keyPressEvent(event);
}

void FrequencyWindow::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    QPainter canvas(this);
    // The ticks lie below the sample line on the dialog's own surface, so they are drawn here in
    // the dialog's coordinates.
    RunCommand(boxes_, [&] { paintSampleTicks(canvas); });
}

void FrequencyWindow::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    RunCommand(boxes_, [this] { fitToHeight(); });
}

void FrequencyWindow::showEvent(QShowEvent* event) {
    // Makes the first paint of a new showing draw the picture afresh; a spontaneous show, such as
    // a return from the minimised state, keeps it.
    if (!event->spontaneous()) pictureValid_ = false;
    AnalyserBase::showEvent(event);
    // The least height counts the caption and frames, known once the window is shown.
    const int frame = frameGeometry().height() - height();
    // A frame 30 pixels high leaves a least client height of 270. The inner limit ignores a
    // negative difference, and the outer one keeps the result at 1 or more.
    setMinimumHeight(std::max(1, kMinimumWindowHeight - std::max(0, frame)));
}

}  // namespace tarvis::ui
