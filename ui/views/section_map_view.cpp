#include "ui/views/section_map_view.h"

// lib
#include "core/number_text.h"
#include "sectionmap/bar_layout.h"
#include "sectionmap/map_layout.h"
#include "ui/views/widget_helpers.h"
// Qt
#include <QApplication>
#include <QFrame>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QWheelEvent>
#include <QWidget>
// Std
#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <tuple>
#include <vector>

namespace tarvis::ui {

namespace {

constexpr char ListPanelHint[] =
    "Схематичная диаграмма, где все участки показаны отрезками равной длины. Здесь отображены индексы "
    "первого и последнего байтов участка, а также его длина";
constexpr char BarPanelHint[] =
    "Диаграмма, олицетворяющая собой файл, на которой в истинных пропорциях показаны местоположения и "
    "размеры уже проанализированных участков";

// Geometry inside the panels.
constexpr int CanvasLeft = 1;
constexpr int kListCanvasWidth = 173;
constexpr int ScrollBarWidth = 20;
constexpr int ScrollBarRightGap = 1;  // 154 + 20 in a panel 175 wide

const QColor MarkColor = ColorFromBgr(0x00CF0000);
const QColor Maroon = ColorFromBgr(0x00000080);

QColor CodeColor(std::uint8_t code) {
    // Codes outside the table come only from a map that slipped past the
    // loader's checks; paint them as "not examined" instead of reading past it.
    return ColorFromBgr(code < SectionColors.size() ? SectionColors[code] : SectionColors[0]);
}

enum class TextFace { Index, Number };

// Every text of the views is a few digits, letters and perhaps a sign in
// cells of one width. Each character is drawn once per face, colour and pixel
// ratio and then copied into place: a bar of a large map has thousands of
// labels, and laying each one out as text took most of its paint. The
// glyphs are opaque or absent (no smoothing), so the copies give the very
// pixels the text would.
class Glyphs {
public:
    // characters: those whose advance is the cell; in a proportional face only its digits.
    Glyphs(const QFont& font, std::string_view characters, const QColor& color, qreal ratio)
        : characters_(characters), ratio_(ratio) {
        const QFontMetrics m(font);
        // The advance of a character alone leaves out the letter spacing that
        // makes the cells whole: measured over a string.
        cell_ = m.horizontalAdvance(QString(10, QLatin1Char('0'))) / 10;
        height_ = m.height();
        images_.resize(characters_.size());
        for (std::size_t k = 0; k < characters_.size(); ++k) {
            QImage image(QSize(3 * cell_, height_) * ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::transparent);
            QPainter q(&image);
            q.setFont(font);
            q.setPen(color);
            // One cell of room each side: a glyph may reach past its own cell.
            q.drawText(QRect(cell_, 0, cell_, height_), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip,
                       QString(QLatin1Char(characters_[k])));
            q.end();
            images_[k] = image;
        }
    }

    // Draws text from rect's left edge, clipped to rect as the text would
    // be; false, drawing nothing, when a character is not among the glyphs.
    bool Draw(QPainter& p, const QRect& rect, const QString& text) const {
        std::array<std::size_t, 24> picked{};
        if (text.size() > static_cast<qsizetype>(picked.size())) return false;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const auto at = characters_.find(static_cast<char>(text[i].unicode()));
            if (text[i].unicode() > 127 || at == std::string_view::npos) return false;
            picked[static_cast<std::size_t>(i)] = at;
        }
        for (qsizetype i = 0; i < text.size(); ++i) {
            const int left = rect.left() + static_cast<int>(i) * cell_ - cell_;
            const QRect target = QRect(left, rect.top(), 3 * cell_, height_) & rect;
            if (target.isEmpty()) continue;
            const QRectF source((target.left() - left) * ratio_, (target.top() - rect.top()) * ratio_,
                                target.width() * ratio_, target.height() * ratio_);
            p.drawImage(QRectF(target), images_[picked[static_cast<std::size_t>(i)]], source);
        }
        return true;
    }

private:
    std::string_view characters_;
    qreal ratio_ = 1;
    int cell_ = 0;
    int height_ = 0;
    std::vector<QImage> images_;
};

// The glyphs of a face in a colour, made on first use and kept for the run
// (never destroyed: they must not outlive the toolkit at exit).
const Glyphs& GlyphsFor(TextFace face, const QFont& font, const QColor& color, qreal ratio) {
    using Key = std::tuple<int, QRgb, qreal>;
    static auto* cache = new std::map<Key, std::unique_ptr<Glyphs>>;
    auto& slot = (*cache)[Key{static_cast<int>(face), color.rgba(), ratio}];
    if (!slot)
        slot = std::make_unique<Glyphs>(font, face == TextFace::Index ? "0123456789ABCDEFHXC-" : "0123456789",
                                        color, ratio);
    return *slot;
}

// The drawing of both views: texts at their top-left corner on a rectangle
// filled white, so a later text covers an earlier one; thin lines without their end
// point, so that neighbouring sections share no row. Texts are copied from
// the glyph cache; one with a character it lacks is laid out.
class Canvas {
public:
    explicit Canvas(QPainter& p)
        : p_(p), index_(IndexFont()), number_(NumberFont()), indexMetrics_(index_), numberMetrics_(number_) {}

    using Face = TextFace;

    QRect TextRect(Face face, int x, int y, int length) const {
        const QFontMetrics& m = face == Face::Index ? indexMetrics_ : numberMetrics_;
        // Measured once a length: a bar has thousands of labels.
        auto& widths = face == Face::Index ? indexWidths_ : numberWidths_;
        if (length < 0 || length >= static_cast<int>(widths.size()))
            return QRect(x, y, m.horizontalAdvance(QString(length, QLatin1Char('0'))), m.height());
        int& width = widths[static_cast<std::size_t>(length)];
        if (width < 0) width = m.horizontalAdvance(QString(length, QLatin1Char('0')));
        return QRect(x, y, width, m.height());
    }

    void Text(Face face, int x, int y, const QString& text, const QColor& color) {
        const QRect rect = TextRect(face, x, y, static_cast<int>(text.size()));
        p_.fillRect(rect, Qt::white);
        const QFont& font = face == Face::Index ? index_ : number_;
        if (GlyphsFor(face, font, color, p_.device()->devicePixelRatioF()).Draw(p_, rect, text)) return;
        if (face != currentFace_) {
            p_.setFont(font);
            currentFace_ = face;
        }
        p_.setPen(color);
        // Clipped to its rectangle, so a later text that covers the rectangle
        // covers the whole of this one.
        p_.drawText(rect, Qt::AlignLeft | Qt::AlignTop, text);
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
    mutable std::array<int, 24> indexWidths_ = Unmeasured();
    mutable std::array<int, 24> numberWidths_ = Unmeasured();
    std::optional<Face> currentFace_;  // the painter's font, once this canvas set one

    static std::array<int, 24> Unmeasured() {
        std::array<int, 24> a;
        a.fill(-1);
        return a;
    }
};

// Remembers the spans of texts drawn later at each row so that a text whose
// span one of them contains can be left out: it would be covered completely.
class CoverTable {
public:
    CoverTable(int minY, int maxY) : minY_(minY), rows_(static_cast<std::size_t>(maxY - minY + 1)) {}

    // True when a later span at the same row contains [left, right); otherwise
    // records the span and answers false.
    bool CoveredElseAdd(int y, int left, int right) {
        auto& spans = rows_[static_cast<std::size_t>(y - minY_)];
        for (const auto& [l, r] : spans)
            if (l <= left && right <= r) return true;
        spans.emplace_back(left, right);
        return false;
    }

private:
    int minY_;
    std::vector<std::vector<std::pair<int, int>>> rows_;
};

}  // namespace

// Indices: 11 pixels high in 7-pixel cells, without antialiasing so that the
// small digits stay crisp on the white panel.
QFont IndexFont() {
    return MonoFont(11, 7, QFont::NoAntialias);
}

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

void PaintMapList(QPainter& p, const MapPaintSource& src, bool showHex, std::int64_t scrollPosition,
                  int viewHeight) {
    const std::int32_t n = src.EntryCount();
    if (n < 2) return;
    const int dx = src.Shift();
    Canvas c(p);
    // Rows are placed relative to the viewport in 64 bits: deep in a long
    // list their logical rows do not fit an int.
    const auto viewY = [scrollPosition](std::int64_t logicalY) {
        return static_cast<int>(logicalY - scrollPosition);
    };
    // A row draws from one row above its outline (the first index) to below
    // it (the last index's rectangle); a margin of two rows each way keeps every row
    // that can reach the viewport.
    const std::int64_t sections = n - 1;
    const std::int64_t first =
        std::clamp<std::int64_t>((scrollPosition - ListTop) / ListRowPitch - 2, 0, sections);
    const std::int64_t last =
        std::clamp<std::int64_t>((scrollPosition + viewHeight) / ListRowPitch + 2, 0, sections);
    for (std::int64_t i = first; i < last; ++i) {
        const auto s = static_cast<std::int32_t>(i);
        const int y1 = viewY(ListRowTop(i));
        const QColor colour = CodeColor(src.Code(s));
        c.Rectangle(31 + dx, y1, 66 + dx, y1 + 35, colour);
        c.Number(SectionNumberX(i + 1, dx), y1 + 12, i + 1);
        c.Index(85 + dx, y1 + 11, static_cast<std::int32_t>(std::int64_t{src.Last(s)} - src.Start(s) + 1),
                showHex, colour);
        c.Index(69 + dx, y1 - 1, src.Start(s), showHex, Qt::black);
        c.Index(69 + dx, y1 + 22, src.Last(s), showHex, Qt::black);
    }
    const std::int32_t marked = src.Marked();
    if (marked >= 0) {
        const std::int64_t top = ListRowTop(marked) - scrollPosition;
        if (top + 34 > 0 && top < viewHeight) c.Mark(static_cast<int>(top), static_cast<int>(top + 34));
    }
}

void PaintMapBar(QPainter& p, const MapPaintSource& src, bool showHex, int barHeight, int captionX) {
    Canvas c(p);
    c.Text(Canvas::Face::Index, captionX, 1, showHex ? QStringLiteral("HEX") : QStringLiteral("DEC"),
           MarkColor);
    const std::int32_t n = src.EntryCount();
    if (n < 2) return;
    const int dx = src.Shift();
    const auto Y = [&src](std::int32_t i) -> int { return src.Y(i); };

    // The sections whose drawing can show, in drawing order. A large map puts
    // thousands of sections on one row; those that take no row of their own
    // fill nothing, and when starts and last indices rise, the texts of the
    // last of them are at least as wide as those of the ones before at the
    // very same places and cover them. So of such a crowd only its last one
    // is drawn, and the crowd's end is found by halving, not by a walk.
    std::vector<std::int32_t> drawn;
    if (src.Rising()) {
        for (std::int32_t i = 0; i + 1 < n;) {
            const int top = Y(i);
            if (Y(i + 1) != top) {
                drawn.push_back(i++);
                continue;
            }
            // The rows never fall, so the entries on row top end where halving finds.
            std::int32_t low = i + 1, high = n - 1;
            while (low < high) {
                const std::int32_t mid = low + (high - low + 1) / 2;
                if (Y(mid) == top)
                    low = mid;
                else
                    high = mid - 1;
            }
            drawn.push_back(low - 1);
            i = low;
        }
    } else {
        drawn.resize(static_cast<std::size_t>(n - 1));
        for (std::int32_t i = 0; i + 1 < n; ++i) drawn[static_cast<std::size_t>(i)] = i;
    }

    // Which labels survive: walking back from the last section, a label is
    // kept unless a label drawn after it at the same row hides its span.
    std::vector<std::uint8_t> keep(drawn.size());
    enum : std::uint8_t { KeepNumber = 1, KeepLast = 2, KeepFirst = 4 };
    int minY = Y(drawn.front()), maxY = minY;
    for (std::int32_t i : drawn) {
        minY = std::min<int>(minY, std::min(Y(i), Y(i + 1)));
        maxY = std::max<int>(maxY, std::max(Y(i), Y(i + 1)));
    }
    CoverTable numbers(minY - 6, maxY);
    CoverTable indices(minY - 12, maxY);
    const QRect digit = c.TextRect(Canvas::Face::Number, 0, 0, 1);
    const QRect cell = c.TextRect(Canvas::Face::Index, 0, 0, 1);
    for (std::size_t d = drawn.size(); d-- > 0;) {
        const std::int32_t i = drawn[d];
        std::uint8_t k = 0;
        const int top = Y(i), bottom = Y(i + 1);
        // Drawn in the order number, last index, first index: checked in reverse.
        const int firstRight = 69 + dx + cell.width() * IndexTextLength(src.Start(i), showHex);
        if (!indices.CoveredElseAdd(top - 1, 69 + dx, firstRight)) k |= KeepFirst;
        const int lastRight = 69 + dx + cell.width() * IndexTextLength(src.Last(i), showHex);
        if (!indices.CoveredElseAdd(bottom - 12, 69 + dx, lastRight)) k |= KeepLast;
        const int digits = DecimalTextLength(std::int64_t{i} + 1);
        const int numberLeft = SectionNumberX(std::int64_t{i} + 1, dx);
        if (!numbers.CoveredElseAdd(BarNumberY(top, bottom), numberLeft, numberLeft + digit.width() * digits))
            k |= KeepNumber;
        keep[d] = k;
    }

    for (std::size_t d = 0; d < drawn.size(); ++d) {
        const std::int32_t i = drawn[d];
        const int top = Y(i), bottom = Y(i + 1);
        if (bottom > top) c.Fill(32 + dx, top, 65 + dx, bottom, CodeColor(src.Code(i)));
        const std::uint8_t k = keep[d];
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
    if (marked >= 0) c.Mark(Y(marked), Y(marked + 1));
}

// The list canvas: a viewport of the panel's size over the list, which may be far
// taller than a widget can be.
class MapListCanvas : public QWidget {
public:
    MapListCanvas(MapViews& views, QWidget* parent) : QWidget(parent), views_(views) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        views_.PaintList(p);
    }
    void mousePressEvent(QMouseEvent* e) override { views_.PressList(e->position().toPoint().y()); }
    void wheelEvent(QWheelEvent* e) override {
        if (views_.listScroller_->isVisible())
            QApplication::sendEvent(views_.listScroller_, e);
        else
            e->ignore();
    }

private:
    MapViews& views_;
};

class MapBarCanvas : public QWidget {
public:
    MapBarCanvas(MapViews& views, QWidget* parent) : QWidget(parent), views_(views) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        views_.PaintBar(p);
    }
    void mousePressEvent(QMouseEvent* e) override { views_.PressBar(e->position().toPoint().y()); }

private:
    MapViews& views_;
};

namespace {

QFrame* MakePanel(QWidget* parent) {
    auto* panel = new QFrame(parent);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setLineWidth(1);
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, Qt::white);
    panel->setPalette(pal);
    return panel;
}

}  // namespace

MapViews::MapViews(const MapPaintSource& source, bool showHex, QWidget* parent)
    : QObject(parent), source_(source), showHex_(showHex) {
    listPanel_ = MakePanel(parent);
    listPanel_->setObjectName(QStringLiteral("listPanel"));
    listCanvas_ = new MapListCanvas(*this, listPanel_);
    listCanvas_->setObjectName(QStringLiteral("listCanvas"));
    listScroller_ = new QScrollBar(Qt::Vertical, listPanel_);
    listScroller_->setObjectName(QStringLiteral("listScroller"));
    listScroller_->setRange(0, 0);
    listScroller_->setPageStep(1);
    listScroller_->setSingleStep(static_cast<int>(scroll_.SmallChange));
    // A tab stop of its own, so the list can be scrolled from the keyboard.
    listScroller_->setFocusPolicy(Qt::StrongFocus);
    listScroller_->hide();
    connect(listScroller_, &QScrollBar::actionTriggered, this,
            [this](int action) { ListScrollAction(action); });
    connect(listScroller_, &QScrollBar::valueChanged, this, [this](int v) {
        // A value that still stands for the exact position keeps it; on a
        // scaled bar many positions share one value.
        if (units_.ToValue(scroll_.Position) != v) scroll_.Position = units_.ToPosition(v);
        ListScrolled();
    });

    barPanel_ = MakePanel(parent);
    barPanel_->setObjectName(QStringLiteral("barPanel"));
    barCanvas_ = new MapBarCanvas(*this, barPanel_);
    barCanvas_->setObjectName(QStringLiteral("barCanvas"));

    listPanelAlive_ = listPanel_;
    barPanelAlive_ = barPanel_;
    listPanel_->installEventFilter(this);
    barPanel_->installEventFilter(this);
    FollowPanelHeights();
}

MapViews::~MapViews() {
    // The canvases call back into these views: they must not outlive them.
    for (QObject* panel : {listPanelAlive_.data(), barPanelAlive_.data()}) {
        if (!panel) continue;
        panel->removeEventFilter(this);
        delete panel;
    }
}

int MapViews::CurrentBarHeight() const {
    return tarvis::BarHeight(barPanel_->height());
}

bool MapViews::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == listPanel_ || watched == barPanel_) && event->type() == QEvent::Resize)
        FollowPanelHeights();
    return QObject::eventFilter(watched, event);
}

// The anchors: the scroll bar keeps to the right and bottom of the list
// panel, the bar canvas to all sides of the bar panel, and the list's viewport
// shows the part of the list that lies inside the list panel.
void MapViews::FollowPanelHeights() {
    const int h1 = listPanel_->height();
    listScroller_->setGeometry(listPanel_->width() - ScrollBarWidth - ScrollBarRightGap, 0, ScrollBarWidth,
                               h1 - 1);
    const std::int64_t shown = std::clamp<std::int64_t>(listHeight_ - scroll_.Position, 0, h1);
    listCanvas_->setGeometry(CanvasLeft, 0, kListCanvasWidth,
                             static_cast<int>(std::max<std::int64_t>(shown, 1)));
    listCanvas_->setVisible(shown > 0);
    listScroller_->raise();
    barCanvas_->setGeometry(CanvasLeft, 0, barPanel_->width() - 2, barPanel_->height() - 1);
}

void MapViews::SetShowHex(bool showHex) {
    if (showHex == showHex_) return;
    showHex_ = showHex;
    RepaintMaps();
}

void MapViews::LayoutList() {
    const std::int32_t n = source_.EntryCount();
    if (n == 0) return;
    // A panel resized while hidden has not told us yet.
    FollowPanelHeights();
    listHeight_ = tarvis::ListHeight(n);
    LayoutListScrollBar(scroll_, listHeight_, listPanel_->height());
    units_ = ScrollBarUnitsFor(scroll_);
    {
        const QSignalBlocker block(listScroller_);
        listScroller_->setRange(0, units_.Maximum);
        listScroller_->setPageStep(units_.PageStep);
        listScroller_->setSingleStep(units_.SingleStep);
    }
    listScroller_->setVisible(scroll_.Visible);
    ListScrolled();
    RepaintMaps();
}

// On a scaled bar the arrows and the page moves still go by the list's own
// pixels, 17 a step and a panel a page; dragging goes by units.
void MapViews::ListScrollAction(int action) {
    if (units_.Scale == 1) return;
    std::int64_t move = 0;
    switch (action) {
        case QAbstractSlider::SliderSingleStepAdd:
            move = scroll_.SmallChange;
            break;
        case QAbstractSlider::SliderSingleStepSub:
            move = -scroll_.SmallChange;
            break;
        case QAbstractSlider::SliderPageStepAdd:
            move = scroll_.LargeChange;
            break;
        case QAbstractSlider::SliderPageStepSub:
            move = -scroll_.LargeChange;
            break;
        default:
            return;
    }
    const int before = listScroller_->value();
    scroll_.Position = std::clamp<std::int64_t>(scroll_.Position + move, 0, units_.MaxPosition);
    listScroller_->setSliderPosition(units_.ToValue(scroll_.Position));
    // Within one unit the bar's value stays and no change follows.
    if (units_.ToValue(scroll_.Position) == before) ListScrolled();
}

void MapViews::ScrollListTo(std::int64_t position) {
    scroll_.Position = std::max<std::int64_t>(position, 0);
    ListScrolled();
}

void MapViews::ListScrolled() {
    ClampScrollPosition(scroll_);
    {
        const QSignalBlocker block(listScroller_);
        listScroller_->setValue(units_.ToValue(scroll_.Position));
    }
    FollowPanelHeights();
    listCanvas_->update();
}

void MapViews::RepaintMaps() {
    listCanvas_->update();
    barCanvas_->update();
}

void MapViews::ScrollToEntry(std::int32_t row) {
    if (ScrollToRow(scroll_, row)) ListScrolled();
}

void MapViews::PaintList(QPainter& p) {
    PaintMapList(p, source_, showHex_, scroll_.Position, listCanvas_->height());
}

void MapViews::PaintBar(QPainter& p) {
    PaintMapBar(p, source_, showHex_, CurrentBarHeight(), barPanel_->width() - 28);
}

void MapViews::PressList(int y) {
    const std::int32_t n = source_.EntryCount();
    if (n < 2) return;
    emit ListSectionPressed(SectionAtListY(n, scroll_.Position + y));
}

void MapViews::PressBar(int y) {
    const std::int32_t n = source_.EntryCount();
    if (n < 2) return;
    emit BarSectionPressed(SectionAtBarRowsOf(n, y, [this](std::int32_t i) { return source_.Y(i); }));
}

SectionMapViews::SectionMapViews(const SectionMap& map, bool showHex, QWidget* parent)
    : SectionMapViews(map, showHex, parent, std::make_unique<Source>(map)) {}

SectionMapViews::SectionMapViews(const SectionMap& map, bool showHex, QWidget* parent,
                                 std::unique_ptr<Source> source)
    : MapViews(source->diagram, showHex, parent),
      map_(map),
      source_(std::move(source)),
      rows_(source_->rows) {
    ListPanel()->setGeometry(320, 0, 175, 620);
    ListPanel()->setToolTip(QString::fromUtf8(ListPanelHint));
    BarPanel()->setGeometry(503, 0, 137, 620);
    BarPanel()->setToolTip(QString::fromUtf8(BarPanelHint));
}

void SectionMapViews::LayoutSectionMap() {
    if (map_.IsEmpty()) return;
    FollowPanelHeights();
    rows_.LayoutAll(
        map_.Diagram.size(), [this](std::size_t i) { return map_.Diagram[i].Start; }, CurrentBarHeight());
    LayoutList();
}

void SectionMapViews::LayoutSectionMap(const MapSplice& change) {
    if (map_.IsEmpty()) return;
    FollowPanelHeights();
    const auto startAt = [this](std::size_t i) { return map_.Diagram[i].Start; };
    if (!rows_.LayoutChange(change, map_.Diagram.size(), startAt, CurrentBarHeight()))
        rows_.LayoutAll(map_.Diagram.size(), startAt, CurrentBarHeight());
    LayoutList();
}

}  // namespace tarvis::ui
