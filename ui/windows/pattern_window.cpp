#include "ui/windows/pattern_window.h"

// lib
#include "core/code_sample.h"
#include "core/study_file.h"
#include "sectionmap/bar_layout.h"
#include "sectionmap/section_map.h"
#include "ui/platform/busy_cursor.h"
#include "ui/platform/command_guard.h"
#include "ui/windows/main_window.h"
#include "ui/platform/message_boxes.h"
#include "ui/platform/display_text.h"
#include "ui/views/widget_helpers.h"
#include "ui/platform/window_activation.h"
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
#include <QStyle>
#include <QStyleOptionSlider>
// Std
#include <algorithm>

namespace tarvis::ui {

namespace {

constexpr int kClientWidth = 663;
constexpr int kClientHeight = 671;

const char* const kKindCaptions[3] = {
    "Участки из одинаковых символов   (вида '00 00 00 00')",
    "Участки из чередующихся символов   (вида 'FF FE FF FE')",
    "Участки из возрастающих и убывающих последовательностей символов (вида '10 11 12 13')",
};

// The verdict buttons' captions for codes 1..7; item i of a colour box is code i + 1.
const char* const kColourItems[7] = {
    "Искомые данные исказились", "Искомые данные не проявились", "Работа файла парализована",
    "Затрудняюсь сказать",       "Дополнительный цвет #1",       "Дополнительный цвет #2",
    "Дополнительный цвет #3",
};

const QString kNotFound = QStringLiteral("Не обнаружено ни одного участка, отвечающего\rданным условиям");

// The map as this window draws it: every entry with its own last index, one
// pixel to the right of the main window's picture, the selection as the mark.
class ShowSource : public MapPaintSource {
public:
    ShowSource(const TArrayShow& show, const std::int32_t& selected) : show_(show), selected_(selected) {}
    std::int32_t EntryCount() const override { return static_cast<std::int32_t>(show_.size()); }
    std::int32_t Start(std::int32_t i) const override { return show_[static_cast<std::size_t>(i)].Start; }
    std::int32_t Last(std::int32_t i) const override { return show_[static_cast<std::size_t>(i)].Last; }
    std::uint8_t Code(std::int32_t i) const override { return show_[static_cast<std::size_t>(i)].Code; }
    std::uint16_t Y(std::int32_t i) const override { return show_[static_cast<std::size_t>(i)].Y; }
    std::int32_t Marked() const override {
        return selected_ >= 0 && selected_ < EntryCount() - 1 ? selected_ : -1;
    }
    int Shift() const override { return 1; }
    // Entries share at most the bytes where one ends and the next begins, so
    // the last indices rise with the starts.
    bool Rising() const override { return true; }

private:
    const TArrayShow& show_;
    const std::int32_t& selected_;
};

QFrame* MakeLoweredPanel(QWidget* parent, const QRect& place) {
    auto* panel = new QFrame(parent);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setLineWidth(1);
    panel->setGeometry(place);
    return panel;
}

QPixmap Swatch(std::uint32_t bgr) {
    QPixmap pixmap(22, 12);
    pixmap.fill(Qt::black);
    QPainter p(&pixmap);
    p.fillRect(1, 1, 20, 10, ColorFromBgr(bgr));
    return pixmap;
}

}  // namespace

// ---- TTrackBar --------------------------------------------------------------

TTrackBar::TTrackBar(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    // The groove leaves room above for the ticks; the style draws none of them.
    setTickPosition(QSlider::TicksAbove);
}

void TTrackBar::ClearTicks() {
    step_ = 0;
    below_ = 0;
    update();
}

void TTrackBar::SetTicks(std::int32_t step, std::int32_t below) {
    step_ = step;
    below_ = below;
    update();
}

std::vector<std::int32_t> TTrackBar::TickValues() const {
    std::vector<std::int32_t> values;
    if (step_ <= 0) return values;
    const std::int64_t first = (std::int64_t{minimum()} + step_ - 1) / step_ * step_;
    for (std::int64_t v = std::max<std::int64_t>(first, step_); v < below_ && v <= maximum(); v += step_)
        values.push_back(static_cast<std::int32_t>(v));
    return values;
}

int TTrackBar::TickX(int value) const {
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    opt.sliderPosition = value;
    opt.sliderValue = value;
    return style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this).center().x();
}

void TTrackBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QStyleOptionSlider opt;
    initStyleOption(&opt);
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

// ---- TForm3 ----------------------------------------------------------------

TForm3::TForm3(StudyFile& study, SectionMap& map, TForm1& form1, MessageBoxes& boxes, QWidget* parent)
    : QDialog(parent), study_(study), map_(map), form1_(form1), boxes_(boxes) {
    setWindowTitle(QStringLiteral("Поиск в файле участков простейших закономерностей"));
    setFont(WindowFont());
    source_ = std::make_unique<ShowSource>(ArrayShow, SelectedEntry);
    BuildControls();
    new ActivationRule(this, [this] { RunCommand(boxes_, [this] { FormActivate(); }); });
    RunCommand(boxes_, [this] { FormCreate(); });
}

TForm3::~TForm3() {
    qApp->removeEventFilter(this);
    // The views read the source; they go before it.
    delete Views;
    Views = nullptr;
}

void TForm3::BuildControls() {
    const int panelTops[3] = {32, 228, 432};
    const QRect checkPlaces[3] = {{8, 12, 305, 17}, {8, 208, 313, 17}, {8, 404, 313, 25}};
    for (int k = 0; k < 3; ++k) {
        const QString n = QString::number(k + 1);
        QCheckBox* box = k == 2 ? new WrappingCheckBox(QString::fromUtf8(kKindCaptions[k]), this)
                                : new QCheckBox(QString::fromUtf8(kKindCaptions[k]), this);
        box->setObjectName(QStringLiteral("CheckBox") + n);
        box->setGeometry(checkPlaces[k]);
        box->setChecked(true);
        box->setFocusPolicy(Qt::ClickFocus);
        box->setToolTip(QStringLiteral("Отображить или нет участки с данным видом закономерности"));
        CheckBox[k] = box;

        QFrame* panel = MakeLoweredPanel(this, QRect(8, panelTops[k], 317, 161));
        panel->setObjectName(QStringLiteral("Panel_0") + n);
        KindPanel[k] = panel;

        QLabel* minimum = MakeLabel(panel, QStringLiteral("16"), 8, 4);
        minimum->setObjectName(QStringLiteral("lb%1").arg(k + 1) + QLatin1Char('1'));
        minimum->setGeometry(8, 4, 12, 13);
        minimum->setToolTip(
            QStringLiteral("Минимально возможная длина отображаемых участков (всегда = 16 d)"));
        lbMinimum[k] = minimum;

        QLabel* longest = MakeLabel(panel, QStringLiteral("1000"), 278, 4);
        longest->setObjectName(QStringLiteral("lb%1").arg(k + 1) + QLatin1Char('2'));
        longest->setToolTip(
            QStringLiteral("Длина самого протяжённого участка (всегда в 10-ной системе счисления)"));
        lbLongest[k] = longest;

        auto* track = new TTrackBar(panel);
        track->setObjectName(QStringLiteral("TrackBar") + n);
        track->setGeometry(4, 16, 309, 33);
        track->setRange(MinimumRunLength, 32);
        track->setValue(32);
        track->setPageStep(10);
        track->setSingleStep(1);
        track->setFocusPolicy(Qt::StrongFocus);
        track->setToolTip(QStringLiteral("Ползунок, определяющий минимальную длину отображаемых участков"));
        TrackBar[k] = track;

        auto* statistics = new QLabel(panel);
        statistics->setObjectName(QStringLiteral("lb%1").arg(k + 1) + QLatin1Char('3'));
        statistics->setGeometry(8, 56, 305, 73);
        statistics->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        statistics->setWordWrap(true);
        statistics->setToolTip(QStringLiteral("Краткая характеристика по отображаемым сейчас участкам"));
        lbStatistics[k] = statistics;

        QLabel* colour = MakeLabel(panel, QStringLiteral("Отобразить цветом"), 8, 136);
        colour->setObjectName(QStringLiteral("lb%1").arg(k + 1) + QLatin1Char('4'));
        lbColour[k] = colour;

        auto* colourBox = new QComboBox(panel);
        colourBox->setObjectName(QStringLiteral("ColorBox") + n);
        colourBox->setGeometry(116, 132, 193, 22);
        colourBox->setMaxVisibleItems(7);
        colourBox->setIconSize(QSize(22, 12));
        colourBox->setFocusPolicy(Qt::ClickFocus);
        colourBox->setToolTip(QStringLiteral(
            "Определяет цвет, которым на диаграммах будут отображаться участки данной закономерности"));
        ColorBox[k] = colourBox;
    }
    CheckBox[2]->setEnabled(false);

    Button1 = new QPushButton(QStringLiteral("Перенести результаты в главное окно"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(61, 608, 211, 25);
    Button1->setAutoDefault(false);
    Button1->setToolTip(
        QStringLiteral("Отображаемая сейчас диаграмма будет перенесена в главное окно корруптора "
                       "и наложена поверх уже имеющейся там"));

    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(20, 646, 293, 19);
    Edit1->setReadOnly(true);
    Edit1->setFrame(false);
    // Three pixels in, like the main window's sample, so that the ticks under
    // the field stand under the separators.
    Edit1->setTextMargins(1, 0, 0, 0);
    Edit1->setFont(MonoFont(11, 7));
    Edit1->setFocusPolicy(Qt::ClickFocus);
    SetPaletteColor(Edit1, QPalette::Base, palette().color(QPalette::Window));
    SetPaletteColor(Edit1, QPalette::Text, ColorFromBgr(0x00CF0000));
    Edit1->setToolTip(
        QStringLiteral("Показывает код начала участка, отмеченного на диаграммах чертой (по "
                       "состоянию на момент загрузки файла в программу)"));

    Views = new MapViews(*source_, form1_.ShowHex, this);
    Views->Panel1()->setGeometry(338, 2, 175, 664);
    Views->Panel1()->setToolTip(
        QStringLiteral("Схематичная диаграмма, где все участки показаны отрезками равной длины. Здесь "
                       "отображены индексы первого и последнего байтов участка, а также его длина"));
    Views->Panel2()->setGeometry(520, 2, 137, 664);
    Views->Panel2()->setToolTip(
        QStringLiteral("Диаграмма, олицетворяющая собой файл, местоположение и размеры участков показаны на "
                       "ней в истинных пропорциях (с погрешностью в 1 пиксель)"));

    // Tab order: the check boxes, colour boxes and Edit1 are no tab stops, so
    // the keys go list, track bars, button.
    const QList<QWidget*> order = {CheckBox[0], Views->ScrollBar1(), TrackBar[0], ColorBox[0],
                                   CheckBox[1], TrackBar[1],         ColorBox[1], CheckBox[2],
                                   TrackBar[2], ColorBox[2],         Button1,     Edit1};
    for (qsizetype i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);

    for (int k = 0; k < 3; ++k) {
        const int kind = k + 1;
        connect(CheckBox[k], &QCheckBox::toggled, this, [this, kind] { CheckBoxClick(kind); });
        connect(TrackBar[k], &QSlider::valueChanged, this, [this, kind] { TrackBarChange(kind); });
    }
    connect(Views, &MapViews::ListSectionPressed, this, [this](int k) { PaintBox1MouseDown(k); });
    connect(Views, &MapViews::BarSectionPressed, this, [this](int k) { PaintBox2MouseDown(k); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
}

void TForm3::FormCreate() {
    // Only the height may change, never below the design height.
    setMinimumSize(kClientWidth, kClientHeight);
    setMaximumWidth(kClientWidth);
    resize(kClientWidth, kClientHeight);
    Views->Panel1()->resize(Views->Panel1()->width(), height() - 7);
    Views->Panel2()->resize(Views->Panel2()->width(), height() - 7);
    Views->FollowPanelHeights();
    pen_ = QPen(ColorFromBgr(0x00808080), 0);
    const int selected[3] = {4, 5, 6};
    for (int k = 0; k < 3; ++k) {
        for (int i = 0; i < 7; ++i)
            ColorBox[k]->addItem(QIcon(Swatch(SectionColors[static_cast<std::size_t>(i + 1)])),
                                 QString::fromUtf8(kColourItems[i]));
        ColorBox[k]->setEnabled(true);
        ColorBox[k]->setCurrentIndex(selected[k]);
        const int kind = k + 1;
        connect(ColorBox[k], &QComboBox::currentIndexChanged, this, [this, kind] { ColorBoxSelect(kind); });
    }
}

void TForm3::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) {
        closedThisShowing_ = false;
        // Ctrl+Q reaches the window before any of its controls.
        qApp->installEventFilter(this);
    }
    QDialog::showEvent(event);
}

void TForm3::hideEvent(QHideEvent* event) {
    if (!event->spontaneous()) {
        qApp->removeEventFilter(this);
        RunFormCloseOnce();
    }
    QDialog::hideEvent(event);
}

void TForm3::done(int result) {
    RunFormCloseOnce();
    QDialog::done(result);
}

void TForm3::RunFormCloseOnce() {
    if (closedThisShowing_) return;
    closedThisShowing_ = true;
    RunCommand(boxes_, [this] { FormClose(); });
}

void TForm3::FormActivate() {
    ++activationCount_;
    PatternScan scan;
    {
        const BusyCursor busy;
        scan = ScanPatterns(study_.OriginalBytes);
    }
    // The panels are set up while ArrayTotal still holds what it held before
    // (nothing after a close); the handlers they fire work on that.
    for (int kind = 1; kind <= 3; ++kind)
        SetupKindPanel(kind, scan.Longest[static_cast<std::size_t>(kind - 1)]);
    ArrayTotal = std::move(scan.ArrayTotal);
    lengths_ = RunLengthTable(ArrayTotal);
    const char separator = DecimalSeparator();
    for (int k = 0; k < 3; ++k) {
        const QString text = TrackBar[k]->isEnabled()
                                 ? QString::fromStdString(PatternStatistics(
                                       k + 1, TrackBar[k]->value(), lengths_, study_.Length(), separator))
                                 : kNotFound;
        lbStatistics[k]->setText(DisplayText(text));
    }
    Edit1->setText(QStringLiteral("12 первых байт участка (+ 2 байта до)"));
    SelectedEntry = -1;
    RefreshPatternView();
    if (TrackBar[0]->isEnabled()) TrackBar[0]->setFocus();
}

void TForm3::SetupKindPanel(int kind, std::int32_t longest) {
    const int k = kind - 1;
    QLabel* label = lbLongest[k];
    label->setText(QString::number(longest));
    label->adjustSize();
    label->move(KindPanel[k]->width() - label->width() - 10, label->y());

    TTrackBar* track = TrackBar[k];
    // Lowering the maximum pulls a position above it down, which runs the handler.
    if (longest >= track->minimum()) track->setMaximum(longest);
    track->ClearTicks();
    const bool found = longest >= MinimumRunLength;
    CheckBox[k]->setChecked(found);
    CheckBox[k]->setEnabled(found);
    for (QLabel* l : {lbMinimum[k], lbLongest[k], lbStatistics[k]}) l->setEnabled(found);
    lbColour[k]->setVisible(found);
    ColorBox[k]->setVisible(found);
    track->setEnabled(found);
    if (found) {
        const std::int32_t step = TickStep(longest);
        track->setPageStep(step);
        track->SetTicks(step, longest);
    }
}

void TForm3::RefreshPatternView() {
    KindFilters filters{};
    for (int k = 0; k < 3; ++k) {
        filters[static_cast<std::size_t>(k)].Shown = CheckBox[k]->isChecked();
        filters[static_cast<std::size_t>(k)].MinimumLength = TrackBar[k]->value();
        filters[static_cast<std::size_t>(k)].Code =
            static_cast<std::uint8_t>(ColorBox[k]->currentIndex() + 1);
    }
    // Into the memory of the map before: no fresh pages for millions of entries.
    BuildShow(ArrayShow, ArrayTotal, study_.Length(), filters);
    RelayoutPatternView();
}

// A new size or number base leaves the filters and so the map as they are:
// only its rows and the list are laid out again, without a rebuild.
void TForm3::RelayoutPatternView() {
    LayoutShow(ArrayShow, study_.Length(), BarHeight(Views->Panel2()->height()));
    Views->LayoutList();
}

void TForm3::CheckBoxClick(int kind) {
    RunCommand(boxes_, [this, kind] {
        const int k = kind - 1;
        const bool on = CheckBox[k]->isChecked();
        for (QWidget* w : std::initializer_list<QWidget*>{lbMinimum[k], lbLongest[k], lbStatistics[k],
                                                          lbColour[k], TrackBar[k], ColorBox[k]})
            w->setEnabled(on);
        SelectedEntry = -1;
        Edit1->clear();
        RefreshPatternView();
    });
}

void TForm3::TrackBarChange(int kind) {
    RunCommand(boxes_, [this, kind] {
        const int k = kind - 1;
        lbStatistics[k]->setText(DisplayText(QString::fromStdString(
            PatternStatistics(kind, TrackBar[k]->value(), lengths_, study_.Length(), DecimalSeparator()))));
        SelectedEntry = -1;
        Edit1->clear();
        RefreshPatternView();
    });
}

void TForm3::ColorBoxSelect(int) {
    RunCommand(boxes_, [this] { RefreshPatternView(); });
}

void TForm3::ShowEntrySample(std::int32_t entry) {
    const TShowEntry& e = ArrayShow[static_cast<std::size_t>(entry)];
    const std::int64_t length = std::int64_t{e.Last} - e.Start + 1;
    Edit1->setText(QString::fromStdString(OpenedSampleLine(
        study_, e.Start, static_cast<std::int32_t>(std::min<std::int64_t>(length, INT32_MAX)), 12)));
    SelectedEntry = entry;
}

void TForm3::PaintBox1MouseDown(std::int32_t entry) {
    RunCommand(boxes_, [this, entry] {
        if (ArrayShow.size() < 2) return;
        ShowEntrySample(entry);
        Views->RepaintMaps();
    });
}

void TForm3::PaintBox2MouseDown(std::int32_t entry) {
    RunCommand(boxes_, [this, entry] {
        if (ArrayShow.size() < 2) return;
        ShowEntrySample(entry);
        Views->ScrollToEntry(entry);
        Views->RepaintMaps();
    });
}

bool TForm3::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* w = qobject_cast<QWidget*>(watched);
        auto* key = static_cast<QKeyEvent*>(event);
        if (w && w->window() == this && key->key() == Qt::Key_Q && (key->modifiers() & Qt::ControlModifier)) {
            FormKeyDown();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TForm3::FormKeyDown() {
    form1_.nHexDecClick();
    RunCommand(boxes_, [this] { RelayoutPatternView(); });
}

void TForm3::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    QPainter p(this);
    p.setPen(pen_);
    const QRect e = Edit1->geometry();
    // Rows top + 20 .. top + 23: lines leave out their end point.
    for (int dx : {41, 125, 209}) p.drawLine(e.left() + dx, e.top() + 20, e.left() + dx, e.top() + 23);
}

void TForm3::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    RunCommand(boxes_, [this] { FormResize(); });
}

void TForm3::FormResize() {
    // The panels follow the bottom edge.
    Views->Panel1()->resize(Views->Panel1()->width(), height() - 7);
    Views->Panel2()->resize(Views->Panel2()->width(), height() - 7);
    Views->FollowPanelHeights();
    if (!ArrayShow.empty()) RelayoutPatternView();
}

void TForm3::Button1Click() {
    RunCommand(boxes_, [this] {
        TransferShow(ArrayShow, map_);
        close();
    });
}

void TForm3::FormClose() {
    // Released, not only emptied: a large image's runs take hundreds of megabytes.
    TArrayTotal().swap(ArrayTotal);
    lengths_ = RunLengthTable();
    TArrayShow().swap(ArrayShow);
}

}  // namespace tarvis::ui
