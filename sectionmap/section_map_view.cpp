#include "sectionmap/section_map_view.h"

// lib
#include "core/number_text.h"
#include "sectionmap/bar_layout.h"
#include "sectionmap/map_layout.h"
#include "ui/widget_helpers.h"
// Qt
#include <QApplication>
#include <QFrame>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QWheelEvent>
#include <QWidget>
// Std
#include <algorithm>
#include <vector>

namespace tarvis::ui {

namespace {

constexpr char Panel1Hint[] =
    "Схематичная диаграмма, где все участки показаны отрезками равной длины. Здесь отображены индексы "
    "первого и последнего байтов участка, а также его длина";
constexpr char Panel2Hint[] =
    "Диаграмма, олицетворяющая собой файл, на которой в истинных пропорциях показаны местоположения и "
    "размеры уже проанализированных участков";

// Geometry inside the panels.
constexpr int PaintBoxLeft = 1;
constexpr int PaintBox1Width = 173;
constexpr int ScrollBarWidth = 20;
constexpr int ScrollBarRightGap = 1;  // 154 + 20 in a panel 175 wide

const QColor MarkColor = ColorFromBgr(0x00CF0000);
const QColor Maroon = ColorFromBgr(0x00000080);

QColor CodeColor(std::uint8_t code) {
    // Codes outside the table come only from a map that slipped past the
    // loader's checks; paint them as "not examined" instead of reading past it.
    return ColorFromBgr(code < SectionColors.size() ? SectionColors[code] : SectionColors[0]);
}

// Indices: 11 pixels high in 7-pixel cells, without antialiasing so that the
// small digits stay crisp on the white panel.
QFont IndexFont() { return MonoFont(11, 7, QFont::NoAntialias); }

// Section numbers: a sans face at 11 pixels with 6-pixel digits, so that a
// number placed at 28 - 6 x digits ends at 28.
QFont NumberFont() {
    QFont f(QStringLiteral("Estrangelo Edessa"));
    f.setFamilies({QStringLiteral("Estrangelo Edessa"), QStringLiteral("DejaVu Sans")});
    f.setStyleHint(QFont::SansSerif, QFont::NoAntialias);
    f.setPixelSize(11);
    f.setKerning(false);
    SetCellWidth(f, 6);
    return f;
}

// The drawing of both views: texts at their top-left corner on a box filled
// white, so a later text covers an earlier one; thin lines without their end
// point, so that neighbouring sections share no row.
class Canvas {
public:
    explicit Canvas(QPainter& p)
        : p_(p), index_(IndexFont()), number_(NumberFont()), indexMetrics_(index_), numberMetrics_(number_) {}

    enum class Face { Index, Number };

    QRect TextBox(Face face, int x, int y, int length) const {
        const QFontMetrics& m = face == Face::Index ? indexMetrics_ : numberMetrics_;
        return QRect(x, y, m.horizontalAdvance(QString(length, QLatin1Char('0'))), m.height());
    }

    void Text(Face face, int x, int y, const QString& text, const QColor& color) {
        const QRect box = TextBox(face, x, y, static_cast<int>(text.size()));
        p_.fillRect(box, Qt::white);
        p_.setFont(face == Face::Index ? index_ : number_);
        p_.setPen(color);
        // Clipped to its box, so a later text that covers the box covers the
        // whole of this one.
        p_.drawText(box, Qt::AlignLeft | Qt::AlignTop, text);
    }
    void Index(int x, int y, std::int32_t value, bool showHex, const QColor& color) {
        Text(Face::Index, x, y, QString::fromStdString(IndexText(value, showHex)), color);
    }
    void Number(int x, int y, std::int64_t number) {
        Text(Face::Number, x, y, QString::fromStdString(DecimalText(number)), Maroon);
    }

    // Thin lines of the canvas: horizontal or vertical, the end point left out.
    void HLine(int x1, int x2, int y) { p_.fillRect(QRect(x1, y, x2 - x1, 1), Qt::black); }
    void VLine(int x, int y1, int y2) { p_.fillRect(QRect(x, y1, 1, y2 - y1), Qt::black); }
    // The 5-pixel mark at x = 7 covers columns 5..9 and the rows y1 .. y2 - 1.
    void Mark(int y1, int y2) {
        if (y2 > y1) p_.fillRect(QRect(5, y1, 5, y2 - y1), MarkColor);
    }
    void Fill(int x1, int y1, int x2, int y2, const QColor& color) {
        if (x2 > x1 && y2 > y1) p_.fillRect(QRect(x1, y1, x2 - x1, y2 - y1), color);
    }
    // Outline in the black pen, inside in the brush: columns x1 .. x2 - 1.
    void Rectangle(int x1, int y1, int x2, int y2, const QColor& brush) {
        Fill(x1, y1, x2, y2, Qt::black);
        Fill(x1 + 1, y1 + 1, x2 - 1, y2 - 1, brush);
    }

private:
    QPainter& p_;
    QFont index_;
    QFont number_;
    QFontMetrics indexMetrics_;
    QFontMetrics numberMetrics_;
};

// Remembers the boxes of texts drawn later at each row so that a text whose
// box one of them contains can be left out: it would be covered completely.
class CoverTable {
public:
    CoverTable(int minY, int maxY) : minY_(minY), rows_(static_cast<std::size_t>(maxY - minY + 1)) {}

    // True when a later box at the same row contains [left, right); otherwise
    // records the box and answers false.
    bool CoveredElseAdd(int y, int left, int right) {
        auto& boxes = rows_[static_cast<std::size_t>(y - minY_)];
        for (const auto& [l, r] : boxes)
            if (l <= left && right <= r) return true;
        boxes.emplace_back(left, right);
        return false;
    }

private:
    int minY_;
    std::vector<std::vector<std::pair<int, int>>> rows_;
};

}  // namespace

void PaintMapList(QPainter& p, const MapPaintSource& src, bool showHex, int scrollPosition, int viewHeight) {
    const std::int32_t n = src.EntryCount();
    if (n < 2) return;
    const int dx = src.Shift();
    Canvas c(p);
    p.save();
    p.translate(0, -scrollPosition);
    // A row draws from one row above its outline (the first index) to below
    // it (the last index box); a margin of two rows each way keeps every row
    // that can reach the viewport.
    const std::int64_t sections = n - 1;
    const std::int64_t first =
        std::clamp<std::int64_t>((scrollPosition - ListTop) / ListRowPitch - 2, 0, sections);
    const std::int64_t last = std::clamp<std::int64_t>(
        (static_cast<std::int64_t>(scrollPosition) + viewHeight) / ListRowPitch + 2, 0, sections);
    for (std::int64_t i = first; i < last; ++i) {
        const auto s = static_cast<std::int32_t>(i);
        const int y1 = static_cast<int>(ListRowTop(i));
        const QColor colour = CodeColor(src.Code(s));
        c.Rectangle(31 + dx, y1, 66 + dx, y1 + 35, colour);
        c.Number(SectionNumberX(i + 1, dx), y1 + 12, i + 1);
        c.Index(85 + dx, y1 + 11, src.Last(s) - src.Start(s) + 1, showHex, colour);
        c.Index(69 + dx, y1 - 1, src.Start(s), showHex, Qt::black);
        c.Index(69 + dx, y1 + 22, src.Last(s), showHex, Qt::black);
    }
    const std::int32_t marked = src.Marked();
    if (marked >= 0) {
        const int top = static_cast<int>(ListRowTop(marked));
        c.Mark(top, top + 34);
    }
    p.restore();
}

void PaintMapBar(QPainter& p, const MapPaintSource& src, bool showHex, int barHeight, int captionX,
                 bool skipCovered) {
    Canvas c(p);
    c.Text(Canvas::Face::Index, captionX, 1, showHex ? QStringLiteral("HEX") : QStringLiteral("DEC"),
           MarkColor);
    const std::int32_t n = src.EntryCount();
    if (n < 2) return;
    const int dx = src.Shift();

    // Which labels survive: walking back from the last section, a label is
    // kept unless a label drawn after it at the same row hides its box.
    std::vector<std::uint8_t> keep(static_cast<std::size_t>(n - 1), 0b111);
    enum : std::uint8_t { KeepNumber = 1, KeepLast = 2, KeepFirst = 4 };
    if (skipCovered) {
        int minY = src.Y(0), maxY = src.Y(0);
        for (std::int32_t i = 1; i < n; ++i) {
            minY = std::min<int>(minY, src.Y(i));
            maxY = std::max<int>(maxY, src.Y(i));
        }
        CoverTable numbers(minY - 6, maxY);
        CoverTable indices(minY - 12, maxY);
        const QRect digit = c.TextBox(Canvas::Face::Number, 0, 0, 1);
        const QRect cell = c.TextBox(Canvas::Face::Index, 0, 0, 1);
        for (std::int32_t i = n - 2; i >= 0; --i) {
            std::uint8_t k = 0;
            const int top = src.Y(i), bottom = src.Y(i + 1);
            // Drawn in the order number, last index, first index: checked in reverse.
            const int firstRight = 69 + dx + cell.width() * IndexTextLength(src.Start(i), showHex);
            if (!indices.CoveredElseAdd(top - 1, 69 + dx, firstRight)) k |= KeepFirst;
            const int lastRight = 69 + dx + cell.width() * IndexTextLength(src.Last(i), showHex);
            if (!indices.CoveredElseAdd(bottom - 12, 69 + dx, lastRight)) k |= KeepLast;
            const int digits = DecimalTextLength(i + 1);
            const int numberLeft = SectionNumberX(i + 1, dx);
            if (!numbers.CoveredElseAdd(BarNumberY(top, bottom), numberLeft,
                                        numberLeft + digit.width() * digits))
                k |= KeepNumber;
            keep[static_cast<std::size_t>(i)] = k;
        }
    }

    for (std::int32_t i = 0; i + 1 < n; ++i) {
        const int top = src.Y(i), bottom = src.Y(i + 1);
        c.Fill(32 + dx, top, 65 + dx, bottom, CodeColor(src.Code(i)));
        const std::uint8_t k = keep[static_cast<std::size_t>(i)];
        if (k & KeepNumber) c.Number(SectionNumberX(i + 1, dx), BarNumberY(top, bottom), std::int64_t{i} + 1);
        if (k & KeepLast) c.Index(69 + dx, bottom - 12, src.Last(i), showHex, Qt::black);
        if (k & KeepFirst) c.Index(69 + dx, top - 1, src.Start(i), showHex, Qt::black);
    }

    const int left = BarFrameLeft(dx), right = BarFrameRight(dx);
    const int bottomRow = BarFrameBottom(barHeight);
    c.VLine(left, BarFrameTop, bottomRow);
    c.HLine(left, right, bottomRow);
    c.VLine(right, BarFrameTop + 1, bottomRow + 1);
    c.HLine(left + 1, right + 1, BarFrameTop);
    for (const BarTick& t : BarScaleTicks(barHeight, dx)) c.HLine(t.Left, right, t.Y);
    c.HLine(49 + dx, 58 + dx, BarHalfMarkY(barHeight));

    const std::int32_t marked = src.Marked();
    if (marked >= 0) c.Mark(src.Y(marked), src.Y(marked + 1));
}

// PaintBox1: a viewport of the panel's size over the list, which may be far
// taller than a widget can be.
class MapListBox : public QWidget {
public:
    MapListBox(SectionMapViews& views, QWidget* parent) : QWidget(parent), views_(views) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        views_.PaintBox1Paint(p);
    }
    void mousePressEvent(QMouseEvent* e) override { views_.PaintBox1MouseDown(e->position().toPoint().y()); }
    void wheelEvent(QWheelEvent* e) override {
        if (views_.scrollBar1_->isVisible())
            QApplication::sendEvent(views_.scrollBar1_, e);
        else
            e->ignore();
    }

private:
    SectionMapViews& views_;
};

class MapBarBox : public QWidget {
public:
    MapBarBox(SectionMapViews& views, QWidget* parent) : QWidget(parent), views_(views) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        views_.PaintBox2Paint(p);
    }
    void mousePressEvent(QMouseEvent* e) override { views_.PaintBox2MouseDown(e->position().toPoint().y()); }

private:
    SectionMapViews& views_;
};

namespace {

QFrame* MakePanel(QWidget* parent, const char* hint) {
    auto* panel = new QFrame(parent);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setLineWidth(1);
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, Qt::white);
    panel->setPalette(pal);
    panel->setToolTip(QString::fromUtf8(hint));
    return panel;
}

}  // namespace

SectionMapViews::SectionMapViews(SectionMap& map, const bool& showHex, QWidget* parent)
    : QObject(parent), map_(map), showHex_(showHex), source_(map.Diagram, map.CurrentSection) {
    panel1_ = MakePanel(parent, Panel1Hint);
    panel1_->setObjectName(QStringLiteral("Panel1"));
    panel1_->setGeometry(320, 0, 175, 620);
    paintBox1_ = new MapListBox(*this, panel1_);
    paintBox1_->setObjectName(QStringLiteral("PaintBox1"));
    scrollBar1_ = new QScrollBar(Qt::Vertical, panel1_);
    scrollBar1_->setObjectName(QStringLiteral("ScrollBar1"));
    scrollBar1_->setRange(0, 0);
    scrollBar1_->setPageStep(1);
    scrollBar1_->setSingleStep(scroll_.SmallChange);
    // A tab stop of its own, so the list can be scrolled from the keyboard.
    scrollBar1_->setFocusPolicy(Qt::StrongFocus);
    scrollBar1_->hide();
    connect(scrollBar1_, &QScrollBar::valueChanged, this, [this](int v) {
        scroll_.Position = v;
        ScrollBar1Change();
    });

    panel2_ = MakePanel(parent, Panel2Hint);
    panel2_->setObjectName(QStringLiteral("Panel2"));
    panel2_->setGeometry(503, 0, 137, 620);
    paintBox2_ = new MapBarBox(*this, panel2_);
    paintBox2_->setObjectName(QStringLiteral("PaintBox2"));

    panel1Alive_ = panel1_;
    panel2Alive_ = panel2_;
    panel1_->installEventFilter(this);
    panel2_->installEventFilter(this);
    FollowPanelHeights();
}

SectionMapViews::~SectionMapViews() {
    // The paint boxes call back into these views: they must not outlive them.
    for (QObject* panel : {panel1Alive_.data(), panel2Alive_.data()}) {
        if (!panel) continue;
        panel->removeEventFilter(this);
        delete panel;
    }
}

int SectionMapViews::CurrentBarHeight() const {
    return tarvis::BarHeight(panel2_->height());
}

bool SectionMapViews::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == panel1_ || watched == panel2_) && event->type() == QEvent::Resize) FollowPanelHeights();
    return QObject::eventFilter(watched, event);
}

// The anchors: the scroll bar keeps to the right and bottom of Panel1,
// PaintBox2 to all sides of Panel2, and the list's viewport shows the part
// of the list that lies inside Panel1.
void SectionMapViews::FollowPanelHeights() {
    const int h1 = panel1_->height();
    scrollBar1_->setGeometry(panel1_->width() - ScrollBarWidth - ScrollBarRightGap, 0, ScrollBarWidth,
                             h1 - 1);
    const std::int64_t shown = std::clamp<std::int64_t>(listHeight_ - scroll_.Position, 0, h1);
    paintBox1_->setGeometry(PaintBoxLeft, 0, PaintBox1Width,
                            static_cast<int>(std::max<std::int64_t>(shown, 1)));
    paintBox1_->setVisible(shown > 0);
    scrollBar1_->raise();
    paintBox2_->setGeometry(PaintBoxLeft, 0, panel2_->width() - 2, panel2_->height() - 1);
}

void SectionMapViews::LayoutSectionMap() {
    if (map_.IsEmpty()) return;
    // A panel resized while hidden has not told us yet.
    FollowPanelHeights();
    LayoutDiagramRows(map_.Diagram, CurrentBarHeight());
    listHeight_ = tarvis::ListHeight(static_cast<std::int64_t>(map_.Diagram.size()));
    LayoutListScrollBar(scroll_, listHeight_, panel1_->height());
    {
        const QSignalBlocker block(scrollBar1_);
        scrollBar1_->setRange(0, static_cast<int>(std::max<std::int64_t>(scroll_.MaxPosition(), 0)));
        scrollBar1_->setPageStep(static_cast<int>(scroll_.LargeChange));
    }
    scrollBar1_->setVisible(scroll_.Visible);
    ScrollBar1Change();
    RepaintSectionMap();
}

void SectionMapViews::ScrollBar1Change() {
    ClampScrollPosition(scroll_);
    {
        const QSignalBlocker block(scrollBar1_);
        scrollBar1_->setValue(static_cast<int>(scroll_.Position));
    }
    FollowPanelHeights();
    paintBox1_->update();
}

void SectionMapViews::RepaintSectionMap() {
    paintBox1_->update();
    paintBox2_->update();
}

void SectionMapViews::ScrollToCurrentSection() {
    if (ScrollToRow(scroll_, map_.CurrentSection)) ScrollBar1Change();
}

void SectionMapViews::PaintBox1Paint(QPainter& p) {
    PaintMapList(p, source_, showHex_, static_cast<int>(scroll_.Position), paintBox1_->height());
}

void SectionMapViews::PaintBox2Paint(QPainter& p) {
    PaintMapBar(p, source_, showHex_, CurrentBarHeight(), panel2_->width() - 28);
}

void SectionMapViews::PaintBox1MouseDown(int y) {
    if (map_.IsEmpty()) return;
    emit ListSectionPressed(
        SectionAtListY(static_cast<std::int32_t>(map_.Diagram.size()), scroll_.Position + y));
}

void SectionMapViews::PaintBox2MouseDown(int y) {
    if (map_.IsEmpty()) return;
    emit BarSectionPressed(SectionAtBarY(map_.Diagram, y));
}

}  // namespace tarvis::ui
