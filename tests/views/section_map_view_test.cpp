// lib
#include "sectionmap/map_layout.h"
#include "tests/support/bgr_color.h"
#include "tests/support/map_text.h"
#include "sectionmap/section_map.h"
#include "ui/views/section_map_view.h"
#include "core/number_text.h"
// Qt
#include <QFrame>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>
// Std
#include <limits>
#include <memory>
#include <random>

using namespace tarvis;
using namespace tarvis::ui;
using tarvis::ui::testing::Bgr;
using tarvis::ui::testing::ParseMap;

namespace {

const QColor White(Qt::white);
const QColor Black(Qt::black);
const QColor Mark = Bgr(0x00CF0000);
// The colour of code 0, which InitialMap gives to its single section.
const QColor Grey = Bgr(SectionColors[0]);

// A map of `sections` sections of `length` bytes each, codes cycling 0..7.
TDiagram EvenMap(int sections, int length) {
    TDiagram d;
    for (int i = 0; i < sections; ++i) d.push_back({i * length, static_cast<std::uint8_t>(i % 8)});
    d.push_back({sections * length, EndCode});
    return d;
}

// The views as the main window holds them, with the panels at their places in it.
struct mapViews {
    QWidget window;
    SectionMap map;
    // The views read this flag when they paint: hexDecCaption changes it here and then asks for no
    // more than a repaint.
    bool showHex = true;
    // Declared last and so destroyed first, while the map, the flag and the window it works with
    // still exist.
    std::unique_ptr<SectionMapViews> views;

    explicit mapViews(int panelHeight = 620) {
        window.resize(660, panelHeight + 20);
        views = std::make_unique<SectionMapViews>(map, showHex, &window);
        SetPanelHeight(panelHeight);
        window.show();
    }
    void SetPanelHeight(int h) {
        views->ListPanel()->resize(175, h);
        views->BarPanel()->resize(137, h);
    }
    void Load(const TDiagram& d, int current = 0) {
        map.Replace(d);
        map.CurrentSection = current;
        views->LayoutSectionMap();
    }
    QImage List() const { return views->ListCanvas()->grab().toImage(); }
    QImage Bar() const { return views->BarCanvas()->grab().toImage(); }
    // Bar rows as the shared layout computes them for the present panel.
    std::vector<std::uint16_t> Rows() const {
        return DiagramBarRows(map.Diagram, BarHeight(views->BarPanel()->height()));
    }
    int ListY(std::int64_t logicalY) const { return static_cast<int>(logicalY + views->LogicalListTop()); }
};

// The area must lie inside the image. The comparison is exact, so a blended pixel at the edge of a
// letter does not count. An empty area gives false here and true in AllColour.
bool HasColour(const QImage& img, const QRect& area, const QColor& c) {
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (img.pixelColor(x, y) == c) return true;
    return false;
}

bool AllColour(const QImage& img, const QRect& area, const QColor& c) {
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (img.pixelColor(x, y) != c) return false;
    return true;
}

}  // namespace

class SectionMapViewTest : public QObject {
    Q_OBJECT
private slots:
    void initialMap_data();
    void initialMap();
    void barFrameAndScale_data();
    void barFrameAndScale();
    void currentSectionMarks_data();
    void currentSectionMarks();
    void hexDecCaption_data();
    void hexDecCaption();
    void listRowsAfterMerge_data();
    void listRowsAfterMerge();
    void scrollBarVisibility_data();
    void scrollBarVisibility();
    void listAfterScrolling_data();
    void listAfterScrolling();
    void wheelOverList();
    void listClicks_data();
    void listClicks();
    void barClicks_data();
    void barClicks();
    void scrollToCurrentSection_data();
    void scrollToCurrentSection();
    void barSkipsOnlyCoveredDrawing_data();
    void barSkipsOnlyCoveredDrawing();
    void hundredThousandSections();
    void changeLaidOutAsTheWholeMap_data();
    void changeLaidOutAsTheWholeMap();
    void listBeyondIntRange_data();
    void listBeyondIntRange();
};

void SectionMapViewTest::initialMap_data() {
    QTest::addColumn<int>("panelHeight");
    QTest::addColumn<int>("length");
    QTest::newRow("smallest window") << 620 << 100;
    QTest::newRow("taller window") << 700 << 1;
    // The highest 32-bit integer as length. A product of it and the bar height no longer fits 32
    // bits, yet the section must still fill the bar exactly.
    QTest::newRow("between twentieths") << 653 << 0x7FFFFFFF;
}

// One grey section: the list row, the bar fill over rows 9 .. B + 7 and the
// marks beside both.
void SectionMapViewTest::initialMap() {
    QFETCH(int, panelHeight);
    QFETCH(int, length);
    mapViews v(panelHeight);
    v.map.InitialMap(length);
    v.views->LayoutSectionMap();
    const int B = BarHeight(panelHeight);
    QCOMPARE(int(v.views->BarRow(0)), 9);
    QCOMPARE(int(v.views->BarRow(1)), B + 8);

    const QImage bar = v.Bar();
    QCOMPARE(bar.height(), panelHeight - 1);
    QCOMPARE(bar.pixelColor(40, 9), Grey);
    QCOMPARE(bar.pixelColor(40, B + 7), Grey);
    QCOMPARE(bar.pixelColor(32, B / 3), Grey);
    QCOMPARE(bar.pixelColor(64, B / 3), Grey);
    QCOMPARE(bar.pixelColor(40, 8), Black);
    QCOMPARE(bar.pixelColor(40, B + 8), Black);
    QCOMPARE(bar.pixelColor(40, B + 9), White);
    QCOMPARE(bar.pixelColor(7, 9), Mark);
    QCOMPARE(bar.pixelColor(7, B + 7), Mark);
    QCOMPARE(bar.pixelColor(7, 8), White);
    QCOMPARE(bar.pixelColor(7, B + 8), White);
    // The first index stands from row 8, the last index 12 rows above the frame's bottom.
    QVERIFY(HasColour(bar, QRect(69, 8, 20, 12), Black));
    QVERIFY(AllColour(bar, QRect(69, 0, 30, 8), White));
    QVERIFY(HasColour(bar, QRect(69, B - 4, 40, 12), Black));

    const QImage list = v.List();
    QCOMPARE(list.height(), std::min<int>(ListHeight(2), panelHeight));
    QCOMPARE(list.pixelColor(40, 8 + 17), Grey);
    QCOMPARE(list.pixelColor(31, 8 + 17), Black);
    QCOMPARE(list.pixelColor(65, 8 + 17), Black);
    QCOMPARE(list.pixelColor(66, 8 + 17), White);
    QCOMPARE(list.pixelColor(40, 8), Black);
    QCOMPARE(list.pixelColor(40, 8 + 34), Black);
    QCOMPARE(list.pixelColor(7, 8), Mark);
    QCOMPARE(list.pixelColor(7, 41), Mark);
    QCOMPARE(list.pixelColor(7, 42), White);
    QCOMPARE(list.pixelColor(7, 7), White);
}

void SectionMapViewTest::barFrameAndScale_data() {
    QTest::addColumn<int>("panelHeight");
    QTest::newRow("620") << 620;
    QTest::newRow("745") << 745;
}

void SectionMapViewTest::barFrameAndScale() {
    QFETCH(int, panelHeight);
    mapViews v(panelHeight);
    v.Load(ParseMap("0:2 1000:77"));  // lime fill shows the ticks over it
    // The bar is measured in twentieths, and the 19 ticks inside it stand at multiples of this
    // step below the frame line.
    const int B = BarHeight(panelHeight), step = B / 20;
    const QColor lime = Bgr(SectionColors[2]);
    const QImage bar = v.Bar();
    for (int x = 31; x <= 65; ++x) {
        QCOMPARE(bar.pixelColor(x, 8), Black);
        QCOMPARE(bar.pixelColor(x, B + 8), Black);
    }
    for (int y = 8; y <= B + 8; ++y) {
        QCOMPARE(bar.pixelColor(31, y), Black);
        QCOMPARE(bar.pixelColor(65, y), Black);
    }
    QCOMPARE(bar.pixelColor(30, B / 2 + 3), White);
    QCOMPARE(bar.pixelColor(66, B / 2 + 3), White);
    for (int k = 1; k < 20; ++k) {
        const int y = 8 + k * step;
        // Even ticks are long and cover columns 58 to 64, odd ones just 63 and 64. The middle one,
        // k = 10, is drawn on to the left by the half mark.
        const bool isLong = k % 2 == 0;
        QCOMPARE(bar.pixelColor(63, y), Black);
        QCOMPARE(bar.pixelColor(62, y), isLong ? Black : lime);
        QCOMPARE(bar.pixelColor(58, y), isLong ? Black : lime);
        QCOMPARE(bar.pixelColor(57, y), k == 10 ? Black : lime);
        // The row below is fill again, so a tick is one pixel thick.
        QCOMPARE(bar.pixelColor(63, y + 1), lime);
    }
    const int half = 8 + 10 * step;
    // The half mark covers columns 49 to 57 and meets the long tick at 58; column 48 is fill
    // again.
    QCOMPARE(bar.pixelColor(49, half), Black);
    QCOMPARE(bar.pixelColor(48, half), lime);
}

void SectionMapViewTest::currentSectionMarks_data() {
    QTest::addColumn<QString>("map");
    QTest::addColumn<int>("current");
    QTest::newRow("first") << "0:1 100:3 250:5 1000:77" << 0;
    QTest::newRow("middle") << "0:1 100:3 250:5 1000:77" << 1;
    QTest::newRow("last") << "0:1 100:3 250:5 1000:77" << 2;
}

void SectionMapViewTest::currentSectionMarks() {
    QFETCH(QString, map);
    QFETCH(int, current);
    mapViews v;
    v.Load(ParseMap(map), current);
    const std::vector<std::uint16_t> rows = v.Rows();
    const QImage bar = v.Bar();
    const QImage list = v.List();
    for (int s = 0; s + 1 < static_cast<int>(rows.size()); ++s) {
        const QColor expected = s == current ? Mark : White;
        const int top = rows[s], bottom = rows[s + 1] - 1;
        for (int x : {5, 9}) {
            QCOMPARE(bar.pixelColor(x, top), expected);
            QCOMPARE(bar.pixelColor(x, bottom), expected);
            QCOMPARE(list.pixelColor(x, 8 + 34 * s + 1), expected);
            QCOMPARE(list.pixelColor(x, 8 + 34 * s + 33), expected);
        }
        QCOMPARE(bar.pixelColor(4, top), White);
        QCOMPARE(bar.pixelColor(10, top), White);
    }
}

void SectionMapViewTest::hexDecCaption_data() {
    QTest::addColumn<QString>("map");
    QTest::newRow("no map") << "";
    QTest::newRow("map") << "0:0 4096:1 65535:77";
}

// The caption is drawn with or without a map; the indices follow the base,
// the section numbers do not.
void SectionMapViewTest::hexDecCaption() {
    QFETCH(QString, map);
    mapViews v;
    if (!map.isEmpty()) v.Load(ParseMap(map));
    const QRect caption(137 - 28 - 1, 1, 27, 12);
    const QImage hexBar = v.Bar(), hexList = v.List();
    QVERIFY(HasColour(hexBar, caption, Mark));
    v.views->SetShowHex(false);
    const QImage decBar = v.Bar(), decList = v.List();
    QVERIFY(HasColour(decBar, caption, Mark));
    QVERIFY(hexBar.copy(caption) != decBar.copy(caption));
    if (map.isEmpty()) {
        QVERIFY(AllColour(decBar, QRect(0, 16, decBar.width(), decBar.height() - 16), White));
        return;
    }
    QVERIFY(hexList.copy(QRect(69, 0, 80, 80)) != decList.copy(QRect(69, 0, 80, 80)));
    QCOMPARE(hexList.copy(QRect(0, 0, 30, 80)), decList.copy(QRect(0, 0, 30, 80)));
    QCOMPARE(hexBar.copy(QRect(0, 16, 30, 600)), decBar.copy(QRect(0, 16, 30, 600)));
}

void SectionMapViewTest::listRowsAfterMerge_data() {
    QTest::addColumn<QString>("merges");  // "first-last:code" ...
    QTest::addColumn<QString>("codes");   // code of each row, top to bottom
    QTest::newRow("split in three") << "10-19:1"
                                    << "0 1 0";
    // A later verdict wins where two overlap. 10-19 splits the file into 0-9, 10-19 and 20-99;
    // then 15-34 shortens the second part to 10-14 and the last to 35-99, which leaves four rows.
    QTest::newRow("overlapping verdicts") << "10-19:1 15-34:5"
                                          << "0 1 5 0";
    QTest::newRow("to the end") << "10-19:1 15-34:5 35-99:1"
                                << "0 1 5 1";
    QTest::newRow("whole file") << "10-19:1 0-99:3"
                                << "3";
}

void SectionMapViewTest::listRowsAfterMerge() {
    QFETCH(QString, merges);
    QFETCH(QString, codes);
    mapViews v;
    v.map.InitialMap(100);
    for (const QString& m : merges.split(QLatin1Char(' '))) {
        // Both bounds belong to the range, as 0-99 covers the whole file of 100 bytes.
        const auto range = m.split(QLatin1Char(':'));
        const auto bounds = range[0].split(QLatin1Char('-'));
        v.map.MergeVerdict(bounds[0].toInt(), bounds[1].toInt(), static_cast<std::uint8_t>(range[1].toInt()));
    }
    v.views->LayoutSectionMap();
    const QImage list = v.List();
    const QStringList expected = codes.split(QLatin1Char(' '));
    // The end entry has no row of its own, hence one less than the size of the map.
    QCOMPARE(static_cast<int>(v.map.Diagram.size()) - 1, static_cast<int>(expected.size()));
    for (int row = 0; row < expected.size(); ++row) {
        const QColor colour = Bgr(SectionColors[expected[row].toInt()]);
        const int y1 = 8 + 34 * row;
        QCOMPARE(list.pixelColor(48, y1 + 3), colour);
        QCOMPARE(list.pixelColor(48, y1 + 31), colour);
        // The length is printed in the row's colour.
        QVERIFY(HasColour(list, QRect(85, y1 + 11, 30, 12), colour));
    }
}

void SectionMapViewTest::scrollBarVisibility_data() {
    QTest::addColumn<int>("sections");
    QTest::addColumn<int>("panelHeight");
    QTest::addColumn<bool>("shown");
    QTest::newRow("17 fit") << 17 << 620 << false;
    QTest::newRow("18 do not") << 18 << 620 << true;
    QTest::newRow("18 in a taller window") << 18 << 630 << false;
    QTest::newRow("19 in a taller window") << 19 << 630 << true;
}

void SectionMapViewTest::scrollBarVisibility() {
    QFETCH(int, sections);
    QFETCH(int, panelHeight);
    QFETCH(bool, shown);
    mapViews v(panelHeight);
    v.Load(EvenMap(sections, 10));
    QScrollBar* bar = v.views->ListScroller();
    QCOMPARE(bar->isVisible(), shown);
    QCOMPARE(v.views->LogicalListHeight(), ListHeight(sections + 1));
    QCOMPARE(bar->singleStep(), 17);
    QCOMPARE(bar->geometry(), QRect(154, 0, 20, panelHeight - 1));
    QVERIFY(v.views->ListCanvas()->height() <= panelHeight);
    if (shown) {
        QCOMPARE(bar->pageStep(), panelHeight);
        QCOMPARE(bar->maximum(), ListHeight(sections + 1) - panelHeight);
    }
    // A list that shrinks back hides the bar and scrolls home.
    bar->setValue(bar->maximum());
    v.Load(EvenMap(2, 10));
    QVERIFY(!bar->isVisible());
    QCOMPARE(v.views->LogicalListTop(), std::int64_t{0});
}

void SectionMapViewTest::listAfterScrolling_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("expectedPosition");
    const int maxPosition = static_cast<int>(ListHeight(41)) - 620;
    QTest::newRow("top") << 0 << 0;
    QTest::newRow("one step") << 17 << 17;
    // 8 + 34 * 14 + 33 = 517, so the view begins with the last line of row 14 and has to draw a
    // row that is cut off at the top.
    QTest::newRow("mid row") << 517 << 517;
    QTest::newRow("end") << maxPosition << maxPosition;
    // The scroll bar limits the value to its maximum, so the list stops at its end.
    QTest::newRow("past the end") << maxPosition + 100 << maxPosition;
}

// The viewport shows the list at logical y as widget y + top, drawn as if
// the whole list were painted.
void SectionMapViewTest::listAfterScrolling() {
    QFETCH(int, position);
    QFETCH(int, expectedPosition);
    mapViews v;
    v.Load(EvenMap(40, 300));
    v.views->ListScroller()->setValue(position);
    QCOMPARE(v.views->LogicalListTop(), std::int64_t{-expectedPosition});

    const QImage view = v.List();
    QCOMPARE(view.height(), 620);
    QImage whole(173, static_cast<int>(v.views->LogicalListHeight()), QImage::Format_ARGB32_Premultiplied);
    whole.fill(Qt::white);
    {
        QPainter p(&whole);
        BarRowLayout rows;
        PaintMapList(p, DiagramSource(v.map.Diagram, v.map.CurrentSection, rows), true, 0, whole.height());
    }
    QCOMPARE(view.convertToFormat(whole.format()), whole.copy(0, expectedPosition, 173, 620));

    for (int row = 0; row < 40; ++row) {
        const int y = v.ListY(8 + 34 * row + 17);
        if (y < 0 || y >= view.height()) continue;
        QCOMPARE(view.pixelColor(48, y), Bgr(SectionColors[row % 8]));
    }
}

// The wheel over the list moves the scroll bar by its small steps; turned
// back past the top it stops at 0.
void SectionMapViewTest::wheelOverList() {
    mapViews v;
    v.Load(EvenMap(40, 300));
    auto turn = [&](int notches) {
        QWheelEvent e(QPointF(100, 100), v.views->ListCanvas()->mapToGlobal(QPointF(100, 100)), QPoint(),
                      QPoint(0, -120 * notches), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(v.views->ListCanvas(), &e);
    };
    turn(2);
    const int expected = 2 * QApplication::wheelScrollLines() * 17;
    QCOMPARE(v.views->LogicalListTop(), std::int64_t{-expected});
    QCOMPARE(v.List().pixelColor(48, v.ListY(8 + 34 * 5 + 17)), Bgr(SectionColors[5]));
    turn(-5);
    QCOMPARE(v.views->LogicalListTop(), std::int64_t{0});
}

void SectionMapViewTest::listClicks_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("y");  // in the widget
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("section");
    // 30 sections: the last row begins at 31 * 34 - 60 = 994.
    QTest::newRow("top margin") << 0 << 0 << int(Qt::LeftButton) << 0;
    QTest::newRow("second row's top border") << 0 << 41 << int(Qt::RightButton) << 0;
    QTest::newRow("second row") << 0 << 42 << int(Qt::MiddleButton) << 1;
    QTest::newRow("row 5") << 0 << 8 + 34 * 5 << int(Qt::LeftButton) << 5;
    // The positions are given in list coordinates less the scroll offset: 993 - 400 = 593 is still
    // row 28, and 594 is row 29.
    QTest::newRow("scrolled: just above the last row") << 400 << 993 - 400 << int(Qt::LeftButton) << 28;
    QTest::newRow("scrolled: last row's top") << 400 << 994 - 400 << int(Qt::LeftButton) << 29;
    QTest::newRow("scrolled: bottom margin") << 400 << 1001 - 400 << int(Qt::RightButton) << 29;
}

void SectionMapViewTest::listClicks() {
    QFETCH(int, position);
    QFETCH(int, y);
    QFETCH(int, button);
    QFETCH(int, section);
    mapViews v;
    v.Load(EvenMap(30, 7));
    v.views->ListScroller()->setValue(position);
    QCOMPARE(v.views->LogicalListTop(), std::int64_t{-position});
    QSignalSpy list(v.views.get(), &SectionMapViews::ListSectionPressed);
    QSignalSpy bar(v.views.get(), &SectionMapViews::BarSectionPressed);
    QTest::mouseClick(v.views->ListCanvas(), Qt::MouseButton(button), {}, QPoint(120, y));
    QCOMPARE(list.count(), 1);
    QCOMPARE(list.at(0).at(0).toInt(), section);
    QCOMPARE(bar.count(), 0);
}

void SectionMapViewTest::barClicks_data() {
    QTest::addColumn<QString>("where");
    QTest::addColumn<int>("section");
    QTest::newRow("top margin") << "0" << 0;
    QTest::newRow("just above Y[1]") << "Y1-1" << 0;
    QTest::newRow("at Y[1]") << "Y1" << 1;
    QTest::newRow("at Y[2]") << "Y2" << 2;
    // Clicks on the lower frame line and below it go to the last section, as those in the top
    // margin go to the first.
    QTest::newRow("bottom frame row") << "B+8" << 2;
    QTest::newRow("below the bar") << "B+9" << 2;
}

void SectionMapViewTest::barClicks() {
    QFETCH(QString, where);
    QFETCH(int, section);
    mapViews v;
    v.Load(ParseMap("0:1 300:2 301:3 1000:77"));
    const std::vector<std::uint16_t> rows = v.Rows();
    const int B = BarHeight(620);
    const int y = where == "0"      ? 0
                  : where == "Y1-1" ? rows[1] - 1
                  : where == "Y1"   ? rows[1]
                  : where == "Y2"   ? rows[2]
                  : where == "B+8"  ? B + 8
                                    : B + 9;
    QSignalSpy bar(v.views.get(), &SectionMapViews::BarSectionPressed);
    QTest::mouseClick(v.views->BarCanvas(), Qt::RightButton, {}, QPoint(20, y));
    QCOMPARE(bar.count(), 1);
    QCOMPARE(bar.at(0).at(0).toInt(), section);
}

void SectionMapViewTest::scrollToCurrentSection_data() {
    QTest::addColumn<int>("startPosition");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("expectedPosition");
    QTest::newRow("in view") << 0 << 5 << 0;
    // Row 30 begins at 8 + 34 * 30 = 1028 and ends at 1061. The view ends at 1070, which leaves 8
    // pixels below the row, and so starts at 1070 - 620 = 450.
    QTest::newRow("below: the view ends 50 rows past its top") << 0 << 30 << 30 * 34 + 50 - 620;
    // The view starts at 340 and row 10 at 348, so 8 pixels stay free above it.
    QTest::newRow("above: the view begins at its top") << 1500 << 10 << 10 * 34;
    QTest::newRow("last section") << 0 << 59 << static_cast<int>(ListHeight(61)) - 620;
}

void SectionMapViewTest::scrollToCurrentSection() {
    QFETCH(int, startPosition);
    QFETCH(int, current);
    QFETCH(int, expectedPosition);
    mapViews v;
    v.Load(EvenMap(60, 3));
    v.views->ListScroller()->setValue(startPosition);
    // Set directly and without a new layout, because the current section affects the mark and the
    // scrolling but not the rows.
    v.map.CurrentSection = current;
    v.views->ScrollToCurrentSection();
    QCOMPARE(v.views->LogicalListTop(), std::int64_t{-expectedPosition});
    // In a list of this size one unit of the scroll bar is one pixel; listBeyondIntRange covers
    // the other case.
    QCOMPARE(v.views->ListScroller()->value(), expectedPosition);
    // The mark of the current row is in view after the scroll.
    QCOMPARE(v.List().pixelColor(7, v.ListY(8 + 34 * current + 17)), Mark);
}

namespace {

// The bar as drawing every part in order paints it, each text laid out by the
// toolkit on its box filled white: the caption, then for each section its fill,
// number, last and first index, then the frame, the ticks and the mark.
QImage BarDrawnInOrder(const MapPaintSource& src, bool showHex, int B, int captionX, QSize size) {
    // This is the slow reference for PaintMapBar: it leaves nothing out and does not join sections
    // that share a row, so it shows what any shortcut has to reproduce.
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter p(&img);
    const auto text = [&p](const QFont& font, int x, int y, const std::string& s, const QColor& color) {
        const QFontMetrics m(font);
        // The box is as wide as the same number of zeros and not as the text itself.
        const QRect box(x, y, m.horizontalAdvance(QString(static_cast<int>(s.size()), QLatin1Char('0'))),
                        m.height());
        // The white box wipes out whatever was drawn there before. This is why the order of the
        // drawing decides the picture where labels overlap.
        p.fillRect(box, Qt::white);
        p.setFont(font);
        p.setPen(color);
        p.drawText(box, Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(s));
    };
    const QFont index = IndexFont(), number = NumberFont();
    const int dx = src.Shift();
    text(index, captionX, 1, showHex ? "HEX" : "DEC", Mark);
    for (std::int32_t i = 0; i + 1 < src.EntryCount(); ++i) {
        const int top = src.Y(i), bottom = src.Y(i + 1);
        // A section without a row of its own has no fill, but its number and indices are still
        // drawn and can cover those of others.
        if (bottom > top) p.fillRect(QRect(32 + dx, top, 33, bottom - top), Bgr(SectionColors[src.Code(i)]));
        text(number, SectionNumberX(i + 1, dx), BarNumberY(top, bottom), DecimalText(i + 1), Bgr(0x00000080));
        // The last index goes first. In a low section the start index is then drawn over it and
        // stays readable.
        text(index, 69 + dx, bottom - 12, IndexText(src.Last(i), showHex), Black);
        text(index, 69 + dx, top - 1, IndexText(src.Start(i), showHex), Black);
    }
    const int left = BarFrameLeft(dx), right = BarFrameRight(dx), bottomRow = BarFrameBottom(B);
    // The four lines leave out one corner each at one end, but a neighbour covers it, so the frame
    // is closed: the left line stops above the bottom row, where the bottom line begins.
    p.fillRect(QRect(left, BarFrameTop, 1, bottomRow - BarFrameTop), Black);
    p.fillRect(QRect(left, bottomRow, right - left, 1), Black);
    p.fillRect(QRect(right, BarFrameTop + 1, 1, bottomRow - BarFrameTop), Black);
    p.fillRect(QRect(left + 1, BarFrameTop, right - left, 1), Black);
    for (const BarTick& t : BarScaleTicks(B, dx)) p.fillRect(QRect(t.Left, t.Y, right - t.Left, 1), Black);
    p.fillRect(QRect(49 + dx, BarHalfMarkY(B), 9, 1), Black);
    const std::int32_t marked = src.Marked();
    // Nothing is marked for -1, nor for a section that got no row.
    if (marked >= 0 && src.Y(marked + 1) > src.Y(marked))
        p.fillRect(QRect(5, src.Y(marked), 5, src.Y(marked + 1) - src.Y(marked)), Mark);
    return img;
}

}  // namespace

void SectionMapViewTest::barSkipsOnlyCoveredDrawing_data() {
    QTest::addColumn<unsigned>("seed");
    QTest::addColumn<bool>("showHex");
    QTest::addColumn<int>("shift");
    // Shift moves the columns to the right by that many pixels, except for the caption and the
    // mark.
    QTest::addColumn<QString>("last");  // "next": ends at the next start; "rising": up to two bytes
                                        // past it, as pattern entries share; "own": anywhere
    QTest::addColumn<int>("sections");
    QTest::newRow("hex") << 1u << true << 0 << "next" << 2000;
    QTest::newRow("decimal") << 2u << false << 0 << "next" << 2000;
    QTest::newRow("own last, shifted, hex") << 3u << true << 1 << "own" << 2000;
    QTest::newRow("own last, decimal") << 4u << false << 0 << "own" << 2000;
    QTest::newRow("rising last, shifted, hex") << 5u << true << 1 << "rising" << 2000;
    QTest::newRow("rising last, decimal") << 6u << false << 1 << "rising" << 2000;
    // 50000 sections on about 600 rows put long runs of them on the same row.
    QTest::newRow("crowds of thousands") << 7u << true << 0 << "next" << 50000;
}

// Leaving out covered sections and labels, and crowds of sections on one
// row, must give the very picture of drawing everything in order: crowds of
// one-byte sections between sections of 0..25 rows, so labels meet on every
// row, and for the pattern window entries whose last index reaches past the
// next start and shifted columns.
void SectionMapViewTest::barSkipsOnlyCoveredDrawing() {
    QFETCH(unsigned, seed);
    QFETCH(bool, showHex);
    QFETCH(int, shift);
    QFETCH(QString, last);
    QFETCH(int, sections);
    struct Source : MapPaintSource {
        TDiagram entries;
        std::vector<std::int32_t> last;
        int shift = 0;
        bool rising = false;
        std::int32_t EntryCount() const override { return static_cast<std::int32_t>(entries.size()); }
        std::int32_t Start(std::int32_t i) const override { return entries[i].Start; }
        std::int32_t Last(std::int32_t i) const override { return last[i]; }
        std::uint8_t Code(std::int32_t i) const override { return entries[i].Code; }
        std::vector<std::uint16_t> rows;
        std::uint16_t Y(std::int32_t i) const override { return rows[i]; }
        std::int32_t Marked() const override { return EntryCount() / 2; }
        int Shift() const override { return shift; }
        bool Rising() const override { return rising; }
    } src;
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> tiny(1, 3), rows(0, 25), jitter(0, 9999), code(0, 7), pick(0, 19);
    const int rowBytes = sections / 200;  // about 600 rows
    std::int32_t start = 0;
    for (int i = 0; i < sections; ++i) {
        src.entries.push_back({start, static_cast<std::uint8_t>(code(rng))});
        start += pick(rng) == 0 ? rows(rng) * rowBytes * 10 + jitter(rng) % rowBytes + 1 : tiny(rng);
    }
    src.entries.push_back({start, EndCode});
    for (std::size_t i = 0; i + 1 < src.entries.size(); ++i) {
        const std::int32_t next = src.entries[i + 1].Start - 1;
        // A shared byte or two only before a section of three bytes or more,
        // so the last indices still rise.
        const bool roomAfter = i + 2 >= src.entries.size() || src.entries[i + 2].Start - next - 1 >= 3;
        if (last == "own" && pick(rng) < 3)
            src.last.push_back(next + jitter(rng) * 1000);
        else if (last == "rising" && roomAfter)
            src.last.push_back(next + tiny(rng) - 1);
        else
            src.last.push_back(next);
    }
    src.last.push_back(0x7FFFFFFF);
    src.shift = shift;
    src.rising = last != "own";
    const int B = BarHeight(620);
    src.rows = DiagramBarRows(src.entries, B);
    QImage bar(135, 619, QImage::Format_ARGB32_Premultiplied);
    bar.fill(Qt::white);
    QPainter p(&bar);
    PaintMapBar(p, src, showHex, B, 137 - 28);
    p.end();
    QCOMPARE(bar, BarDrawnInOrder(src, showHex, B, 137 - 28, bar.size()));
}

// A map as a pattern transfer can leave: far more rows than a widget may be
// tall, drawn and clicked deep down.
void SectionMapViewTest::hundredThousandSections() {
    mapViews v;
    v.Load(EvenMap(100000, 16));
    QCOMPARE(v.views->LogicalListHeight(), ListHeight(100001));
    QVERIFY(v.views->ListScroller()->isVisible());
    QCOMPARE(v.views->ListCanvas()->height(), 620);

    // Most sections share their bar row with others; take one that has a row of its own.
    const std::vector<std::uint16_t> rows = v.Rows();
    int deep = 87654;
    while (rows[deep + 1] == rows[deep]) ++deep;
    v.map.CurrentSection = deep;
    v.views->ScrollToCurrentSection();
    QCOMPARE(v.views->LogicalListTop(), std::int64_t{-(deep * 34 + 50 - 620)});
    const QImage list = v.List();
    QCOMPARE(list.pixelColor(48, v.ListY(8 + 34 * deep + 17)), Bgr(SectionColors[deep % 8]));
    QCOMPARE(list.pixelColor(48, v.ListY(8 + 34 * (deep - 3) + 17)), Bgr(SectionColors[(deep - 3) % 8]));
    QCOMPARE(list.pixelColor(7, v.ListY(8 + 34 * deep + 17)), Mark);
    QCOMPARE(list.pixelColor(31, v.ListY(8 + 34 * deep + 17)), Black);

    const QImage bar = v.Bar();
    QCOMPARE(bar.pixelColor(7, rows[deep]), Mark);
    QCOMPARE(bar.pixelColor(7, rows[deep + 1]), White);
    QCOMPARE(bar.pixelColor(31, 300), Black);

    QSignalSpy spy(v.views.get(), &SectionMapViews::ListSectionPressed);
    QTest::mouseClick(v.views->ListCanvas(), Qt::LeftButton, {}, QPoint(120, v.ListY(8 + 34 * deep + 1)));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), deep);
}

void SectionMapViewTest::changeLaidOutAsTheWholeMap_data() {
    QTest::addColumn<int>("sections");
    QTest::addColumn<int>("panelHeight");
    QTest::newRow("a short map") << 6 << 620;
    QTest::newRow("crowded rows") << 20000 << 620;
    QTest::newRow("after a resize") << 300 << 700;
}

// Verdicts laid out by what they changed give the rows and the pictures of
// laying the whole map out; a resize in between is followed all the same.
void SectionMapViewTest::changeLaidOutAsTheWholeMap() {
    QFETCH(int, sections);
    QFETCH(int, panelHeight);
    mapViews v;
    v.Load(EvenMap(sections, 7));
    v.SetPanelHeight(panelHeight);
    std::mt19937 rng(static_cast<unsigned>(sections));
    const std::int32_t length = v.map.Diagram.back().Start;
    for (int verdict = 0; verdict < 40; ++verdict) {
        const std::int32_t first = std::uniform_int_distribution<std::int32_t>(0, length - 1)(rng);
        const std::int32_t last =
            std::min(length - 1, first + std::uniform_int_distribution<std::int32_t>(0, 20)(rng));
        const MapSplice change = v.map.MergeVerdict(first, last, static_cast<std::uint8_t>(1 + rng() % 7));
        v.views->LayoutSectionMap(change);
        QCOMPARE(v.views->BarRows(), v.Rows());
    }
    v.views->ScrollToCurrentSection();
    const QImage bar = v.Bar(), list = v.List();
    v.views->LayoutSectionMap();
    QCOMPARE(v.Bar(), bar);
    QCOMPARE(v.List(), list);
}

void SectionMapViewTest::listBeyondIntRange_data() {
    QTest::addColumn<int>("shift");
    QTest::newRow("main window") << 0;
    QTest::newRow("pattern window") << 1;
}

// 2^26 entries, more than the 63,161,284 whose list passes 2^31 pixels, made
// up on demand: 31 bytes each, codes cycling. The list keeps exact 64-bit
// positions on a scroll bar scaled into its int range.
void SectionMapViewTest::listBeyondIntRange() {
    QFETCH(int, shift);
    struct Generated : MapPaintSource {
        std::int32_t n = 1 << 26;
        std::int32_t marked = -1;
        int shift = 0;
        std::int32_t EntryCount() const override { return n; }
        std::int32_t Start(std::int32_t i) const override { return i * 31; }
        std::int32_t Last(std::int32_t i) const override { return i * 31 + 30; }
        std::uint8_t Code(std::int32_t i) const override { return static_cast<std::uint8_t>(i % 8); }
        std::uint16_t Y(std::int32_t i) const override {
            return static_cast<std::uint16_t>(9 + std::int64_t{i} * 599 / (n - 1));
        }
        std::int32_t Marked() const override { return marked; }
        int Shift() const override { return shift; }
    } src;
    src.shift = shift;
    QWidget window;
    window.resize(660, 640);
    MapViews views(src, true, &window);
    views.ListPanel()->setGeometry(320, 0, 175, 620);
    // The bar would walk all the entries at every paint; this test is about the list.
    views.BarPanel()->hide();
    window.show();
    views.LayoutList();

    const std::int64_t height = ListHeight(src.n);
    QVERIFY(height > std::numeric_limits<std::int32_t>::max());
    QCOMPARE(views.LogicalListHeight(), height);
    QScrollBar* bar = views.ListScroller();
    QVERIFY(bar->isVisible());
    QVERIFY(views.ScrollUnits().Scale > 1);
    QCOMPARE(bar->maximum(), views.ScrollUnits().Maximum);
    QCOMPARE(views.ListCanvas()->height(), 620);

    const auto rowColour = [&](std::int64_t row) {
        const QImage list = views.ListCanvas()->grab().toImage();
        return list.pixelColor(48 + shift, static_cast<int>(ListRowTop(row) + views.LogicalListTop() + 17));
    };

    // Dragged to the end: the last row stands at the bottom of the panel.
    bar->setValue(bar->maximum());
    QCOMPARE(views.LogicalListTop(), -(height - 620));
    QCOMPARE(rowColour(src.n - 2), Bgr(SectionColors[(src.n - 2) % 8]));
    QCOMPARE(rowColour(src.n - 3), Bgr(SectionColors[(src.n - 3) % 8]));

    // Deep down, the marked entry scrolled into sight, its box where it belongs.
    const std::int32_t deep = src.n - 1234567;
    src.marked = deep;
    views.ScrollListTo(0);
    views.ScrollToEntry(deep);
    const std::int64_t position = std::int64_t{deep} * 34 + 50 - 620;
    QCOMPARE(views.LogicalListTop(), -position);
    QCOMPARE(rowColour(deep), Bgr(SectionColors[deep % 8]));
    const QImage list = views.ListCanvas()->grab().toImage();
    const int y = static_cast<int>(ListRowTop(deep) - position);
    QCOMPARE(list.pixelColor(7, y + 17), Mark);
    QCOMPARE(list.pixelColor(31 + shift, y + 17), Black);
    QCOMPARE(list.pixelColor(30 + shift, y + 17), White);

    // A click there names the entry under it.
    QSignalSpy spy(&views, &MapViews::ListSectionPressed);
    QTest::mouseClick(views.ListCanvas(), Qt::LeftButton, {}, QPoint(120, y + 5));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), deep);

    // The arrows move the exact position by 17 pixels, the page by the panel.
    QTest::keyClick(bar, Qt::Key_Down);
    QCOMPARE(views.LogicalListTop(), -(position + 17));
    QTest::keyClick(bar, Qt::Key_PageUp);
    QCOMPARE(views.LogicalListTop(), -(position + 17 - 620));
    QTest::keyClick(bar, Qt::Key_Up);
    QCOMPARE(views.LogicalListTop(), -(position - 620));
}

QTEST_MAIN(SectionMapViewTest)
#include "section_map_view_test.moc"
