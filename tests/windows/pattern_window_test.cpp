// lib
#include "analysers/pattern_scanner.h"
#include "core/code_sample.h"
#include "core/study_file.h"
#include "sectionmap/map_layout.h"
#include "sectionmap/section_map.h"
#include "ui/views/section_map_view.h"
#include "tests/windows/app_fixture.h"
#include "tests/support/bgr_color.h"
#include "ui/windows/main_window.h"
#include "ui/windows/pattern_window.h"
// Qt
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
// Std
#include <functional>
#include <memory>

using namespace tarvis;
using namespace tarvis::ui;
using namespace tarvis::ui::testing;

namespace {

const QColor kMark = Bgr(0x00CF0000);
const QColor kWhite(Qt::white);
const QColor kBlack(Qt::black);

const QString kNotFound = QStringLiteral("Не обнаружено ни одного участка, отвечающего\nданным условиям");

// A study file written as segments. Filler bytes k * 37 hold no run of any
// kind: no equal or alternating neighbours, no steps of one.
class Image {
public:
    Image& Filler(int n) {
        for (int i = 0; i < n; ++i) Push(static_cast<std::uint8_t>(bytes_.size() * 37));
        return *this;
    }
    Image& Equal(int n, std::uint8_t v) {
        for (int i = 0; i < n; ++i) Push(v);
        return *this;
    }
    Image& Alternating(int n, std::uint8_t a, std::uint8_t b) {
        for (int i = 0; i < n; ++i) Push(i % 2 ? b : a);
        return *this;
    }
    Image& Rising(int n, std::uint8_t from) {
        for (int i = 0; i < n; ++i) Push(static_cast<std::uint8_t>(from + i));
        return *this;
    }
    QByteArray Bytes() const { return bytes_; }

private:
    void Push(std::uint8_t b) { bytes_.append(static_cast<char>(b)); }
    QByteArray bytes_;
};

// The main window and the pattern window with the fakes at their seams.
struct Rig : App {
    Rig() { AddPatternWindow(); }

    bool Open(QTemporaryDir& dir, const QByteArray& bytes) {
        const QString path = dir.filePath(QStringLiteral("image.bin"));
        if (!WriteAll(path, bytes)) return false;
        App::Open(path);
        return study.Length() == bytes.size();
    }

    // Shows the window (not modally, so the test goes on) and waits for its activation.
    bool Show() {
        const int before = patternWindow->activationCount();
        patternWindow->show();
        patternWindow->activateWindow();
        if (!QTest::qWaitForWindowActive(patternWindow.get())) return false;
        return QTest::qWaitFor([&] { return patternWindow->activationCount() > before; });
    }

    // Opens the window from the menu and runs body inside its modal loop;
    // the window is closed afterwards whatever body did. The timer keeps copies:
    // when the menu refuses, it fires after this function has returned.
    void FromMenu(const std::function<void()>& body) {
        const int before = patternWindow->activationCount();
        QTimer::singleShot(0, [this, before, body] {
            struct Closer {
                PatternWindow& w;
                ~Closer() {
                    if (w.isVisible()) w.close();
                }
            } closer{*patternWindow};
            if (!QTest::qWaitFor([&] { return patternWindow->activationCount() > before; })) return;
            body();
        });
        mainWindow.patternsAction->trigger();
    }

    QImage List() const { return patternWindow->mapViews->ListCanvas()->grab().toImage(); }
    QImage Bar() const { return patternWindow->mapViews->BarCanvas()->grab().toImage(); }
};

std::string UpperLine(const StudyFile& study, std::int32_t start, std::int32_t length) {
    const std::string sample = CodeSample(study, start, length, 12);
    return sample.substr(0, sample.find('\r'));
}

// "start-last:code ..." of the entries before the end entry.
QString ShowText(const TArrayShow& show) {
    QStringList items;
    for (std::size_t i = 0; i + 1 < show.size(); ++i)
        items << QStringLiteral("%1-%2:%3").arg(show[i].Start).arg(show[i].Last).arg(show[i].Code);
    return items.join(QLatin1Char(' '));
}

QString MapText(const TDiagram& d) {
    QStringList items;
    for (const TDiagramEntry& e : d) items << QStringLiteral("%1:%2").arg(e.Start).arg(e.Code);
    return items.join(QLatin1Char(' '));
}

bool HasColour(const QImage& img, const QRect& area, const QColor& c) {
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (img.pixelColor(x, y) == c) return true;
    return false;
}

}  // namespace

class PatternWindowTest : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir_;

private slots:
    void init() { dir_ = std::make_unique<QTemporaryDir>(); }

    void menuOpensWindowOrRefuses_data();
    void menuOpensWindowOrRefuses();
    void stateAsCreated();
    void kindPanels_data();
    void kindPanels();
    void filtersAndColoursRebuildMap();
    void listAndBarClicks();
    void ctrlQFlipsBothWindows();
    void transferThenClose();
    void closeWithoutTransfer();
    void choicesSurviveReopening();
    void tallerWindow();
    void ticksPastTheColumns();
    void sampleWithTheFileGone();
};

void PatternWindowTest::menuOpensWindowOrRefuses_data() {
    QTest::addColumn<int>("length");
    QTest::newRow("15 bytes") << 15;
    QTest::newRow("16 bytes") << 16;
}

// From the menu: a file under 16 bytes gets the information box and no
// window; otherwise the window opens modally and activates.
void PatternWindowTest::menuOpensWindowOrRefuses() {
    QFETCH(int, length);
    Rig r;
    QVERIFY(r.Open(*dir_, Image().Filler(length).Bytes()));
    bool shown = false;
    r.FromMenu([&] {
        shown = r.patternWindow->isVisible() && QApplication::activeModalWidget() == r.patternWindow.get();
    });
    if (length < 16) {
        QVERIFY(!shown);
        QCOMPARE(r.boxes.shown.size(), 1);
        QCOMPARE(r.boxes.shown[0].kind, BoxKind::Information);
        QVERIFY(r.boxes.shown[0].text.startsWith(QStringLiteral("Данная подпрограмма находит")));
        QCOMPARE(r.patternWindow->activationCount(), 0);
        // The timer that waited for an activation gave up; nothing else is open.
        QTest::qWait(50);
    } else {
        QVERIFY(shown);
        QVERIFY(r.boxes.shown.isEmpty());
        QVERIFY(!r.patternWindow->isVisible());
    }
}

// The window as created: its caption, places and the state before any activation.
void PatternWindowTest::stateAsCreated() {
    Rig r;
    QCOMPARE(r.patternWindow->windowTitle(),
             QStringLiteral("Поиск в файле участков простейших закономерностей"));
    QCOMPARE(r.patternWindow->size(), QSize(663, 671));
    QCOMPARE(r.patternWindow->minimumSize(), QSize(663, 671));
    QCOMPARE(r.patternWindow->maximumWidth(), 663);
    QCOMPARE(r.patternWindow->mapViews->ListPanel()->geometry(), QRect(338, 2, 175, 664));
    QCOMPARE(r.patternWindow->mapViews->BarPanel()->geometry(), QRect(520, 2, 137, 664));
    QCOMPARE(r.patternWindow->mapViews->ListScroller()->geometry(), QRect(154, 0, 20, 663));
    QCOMPARE(r.patternWindow->mapViews->BarCanvas()->geometry(), QRect(1, 0, 135, 663));
    QCOMPARE(r.patternWindow->transferButton->geometry(), QRect(61, 608, 211, 25));
    QCOMPARE(r.patternWindow->sampleLine->geometry(), QRect(20, 646, 293, 19));
    QVERIFY(r.patternWindow->sampleLine->isReadOnly());
    const int panelTops[3] = {32, 228, 432};
    for (int k = 0; k < 3; ++k) {
        QCOMPARE(r.patternWindow->kindPanels[k]->geometry(), QRect(8, panelTops[k], 317, 161));
        QCOMPARE(r.patternWindow->minimumLengths[k]->geometry(), QRect(4, 16, 309, 33));
        QCOMPARE(r.patternWindow->minimumLengths[k]->minimum(), 16);
        QCOMPARE(r.patternWindow->minimumLengths[k]->maximum(), 32);
        QCOMPARE(r.patternWindow->minimumLengths[k]->value(), 32);
        QCOMPARE(r.patternWindow->minimumLengths[k]->pageStep(), 10);
        QVERIFY(r.patternWindow->minimumLengths[k]->TickValues().empty());
        QCOMPARE(r.patternWindow->longestLabels[k]->text(), QStringLiteral("1000"));
        QVERIFY(r.patternWindow->kindChecks[k]->isChecked());
        QCOMPARE(r.patternWindow->kindChecks[k]->isEnabled(), k != 2);
        QCOMPARE(r.patternWindow->kindChecks[k]->focusPolicy(), Qt::ClickFocus);
        QComboBox* colours = r.patternWindow->colourChoices[k];
        QCOMPARE(colours->count(), 7);
        QCOMPARE(colours->currentIndex(), 4 + k);
        QCOMPARE(colours->itemText(0), QStringLiteral("Искомые данные исказились"));
        QCOMPARE(colours->itemText(6), QStringLiteral("Дополнительный цвет #3"));
        // Each swatch in the colour of its code.
        for (int i = 0; i < 7; ++i) {
            const QImage swatch = colours->itemIcon(i).pixmap(22, 12).toImage();
            QCOMPARE(swatch.pixelColor(11, 6), Bgr(SectionColors[static_cast<std::size_t>(i + 1)]));
        }
    }
    QCOMPARE(r.patternWindow->kindChecks[2]->geometry(), QRect(8, 404, 313, 25));
    // Tab order from the first stop: the list's scroll bar, the track bars, the button.
    QList<QWidget*> chain;
    for (QWidget* w = r.patternWindow->kindChecks[0]->nextInFocusChain(); w != r.patternWindow->kindChecks[0];
         w = w->nextInFocusChain())
        if (w->focusPolicy() & Qt::TabFocus) chain << w;
    const QList<QWidget*> expected = {r.patternWindow->mapViews->ListScroller(),
                                      r.patternWindow->minimumLengths[0], r.patternWindow->minimumLengths[1],
                                      r.patternWindow->minimumLengths[2], r.patternWindow->transferButton};
    QCOMPARE(chain, expected);
}

void PatternWindowTest::kindPanels_data() {
    // Longest runs per kind (0: none) in a file of filler and runs; the
    // expectations for one kind follow.
    QTest::addColumn<int>("equal");
    QTest::addColumn<int>("alternating");
    QTest::addColumn<int>("rising");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("found");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("page");
    QTest::addColumn<QList<int>>("ticks");
    QList<int> tens;
    for (int v = 20; v <= 90; v += 10) tens << v;
    QList<int> ones;
    for (int v = 16; v <= 31; ++v) ones << v;
    QTest::newRow("no runs: kind 1") << 0 << 0 << 0 << 1 << false << 32 << 32 << 10 << QList<int>{};
    QTest::newRow("no runs: kind 3") << 0 << 0 << 0 << 3 << false << 32 << 32 << 10 << QList<int>{};
    QTest::newRow("longest 15") << 15 << 0 << 0 << 1 << false << 32 << 32 << 10 << QList<int>{};
    QTest::newRow("longest 100") << 100 << 0 << 0 << 1 << true << 100 << 32 << 10 << tens;
    QTest::newRow("longest 32") << 0 << 32 << 0 << 2 << true << 32 << 32 << 1 << ones;
    QTest::newRow("longest 20 pulls the position down")
        << 0 << 20 << 0 << 2 << true << 20 << 20 << 1 << QList<int>{16, 17, 18, 19};
    QTest::newRow("only rising: kind 3 enabled")
        << 0 << 0 << 40 << 3 << true << 40 << 32 << 5 << QList<int>{20, 25, 30, 35};
    QTest::newRow("only rising: kind 1 not found")
        << 0 << 0 << 40 << 1 << false << 32 << 32 << 10 << QList<int>{};
}

void PatternWindowTest::kindPanels() {
    QFETCH(int, equal);
    QFETCH(int, alternating);
    QFETCH(int, rising);
    QFETCH(int, kind);
    QFETCH(bool, found);
    QFETCH(int, maximum);
    QFETCH(int, position);
    QFETCH(int, page);
    QFETCH(QList<int>, ticks);
    Image image;
    image.Filler(30);
    if (equal) image.Equal(equal, 0xAA).Filler(30);
    if (alternating) image.Alternating(alternating, 0x31, 0xC4).Filler(30);
    if (rising) image.Rising(rising, 0x40).Filler(30);
    const QByteArray bytes = image.Bytes();
    // The fixture holds exactly the runs it names.
    const PatternScan scan = ScanPatternsReference(std::span(
        reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())));
    const int longest[3] = {equal, alternating, rising};
    for (int k = 0; k < 3; ++k) {
        if (longest[k])
            QCOMPARE(scan.Longest[static_cast<std::size_t>(k)], longest[k]);
        else
            QVERIFY(scan.Longest[static_cast<std::size_t>(k)] < 16);
    }

    Rig r;
    QVERIFY(r.Open(*dir_, bytes));
    QVERIFY(r.Show());
    const int k = kind - 1;
    PatternWindow& w = *r.patternWindow;
    const std::int32_t l = scan.Longest[static_cast<std::size_t>(k)];
    QCOMPARE(w.longestLabels[k]->text(), QString::number(l));
    QCOMPARE(w.longestLabels[k]->geometry().right() + 1, 317 - 10);
    QCOMPARE(w.minimumLengths[k]->maximum(), maximum);
    QCOMPARE(w.minimumLengths[k]->value(), position);
    QCOMPARE(w.minimumLengths[k]->pageStep(), page);
    const std::vector<std::int32_t> tickValues = w.minimumLengths[k]->TickValues();
    QCOMPARE(QList<int>(tickValues.begin(), tickValues.end()), ticks);
    QCOMPARE(w.kindChecks[k]->isChecked(), found);
    QCOMPARE(w.kindChecks[k]->isEnabled(), found);
    for (QWidget* c : std::initializer_list<QWidget*>{w.minimumLabels[k], w.longestLabels[k],
                                                      w.statisticsLabels[k], w.minimumLengths[k]})
        QCOMPARE(c->isEnabled(), found);
    QCOMPARE(w.colourChoices[k]->isVisible(), found);
    QCOMPARE(w.colourLabels[k]->isVisible(), found);
    if (found) {
        QVERIFY(w.statisticsLabels[k]->text().startsWith(
            QStringLiteral("Минимальная длина отрезка: %1 d   = %2 h\n\nКоличество таковых отрезков: %3")
                .arg(position)
                .arg(position, 0, 16)
                .arg(l >= position ? 1 : 0)));
    } else {
        QCOMPARE(w.statisticsLabels[k]->text(), kNotFound);
    }
    QCOMPARE(w.sampleLine->text(), QStringLiteral("12 первых байт участка (+ 2 байта до)"));
    QCOMPARE(w.selectedEntry(), -1);
    QCOMPARE(QApplication::focusWidget() == w.minimumLengths[0], w.minimumLengths[0]->isEnabled());

    // The ticks stand above the groove at their thumb positions, and only there.
    if (!ticks.isEmpty()) {
        const QImage img = w.minimumLengths[k]->grab().toImage();
        const QColor ink = w.minimumLengths[k]->palette().color(QPalette::WindowText);
        for (int v : ticks)
            QVERIFY2(HasColour(img, QRect(w.minimumLengths[k]->TickX(v), 0, 1, 13), ink),
                     qPrintable(QString::number(v)));
        if (page > 1)
            QVERIFY(!HasColour(img, QRect(w.minimumLengths[k]->TickX(ticks[0] + page / 2), 0, 1, 13), ink));
    }

    // With no run of any kind the map is one gap over the file.
    if (!equal && !alternating && !rising)
        QCOMPARE(ShowText(r.patternAnalysis.map().Entries()), QStringLiteral("0-%1:0").arg(bytes.size() - 1));
    w.close();
}

// Runs: equal 30 (hidden at the first position 32) and 40, alternating 40,
// rising 20 (its position comes down to its longest, 20).
void PatternWindowTest::filtersAndColoursRebuildMap() {
    const QByteArray bytes = Image()
                                 .Filler(20)
                                 .Equal(30, 0xAA)
                                 .Filler(20)
                                 .Equal(40, 0x55)
                                 .Filler(20)
                                 .Alternating(40, 0x31, 0xC4)
                                 .Filler(20)
                                 .Rising(20, 0x40)
                                 .Filler(10)
                                 .Bytes();
    Rig r;
    QVERIFY(r.Open(*dir_, bytes));
    QVERIFY(r.Show());
    PatternWindow& w = *r.patternWindow;
    QCOMPARE(w.minimumLengths[2]->value(), 20);
    QCOMPARE(ShowText(r.patternAnalysis.map().Entries()),
             QStringLiteral("0-69:0 70-109:5 110-129:0 130-169:6 170-189:0 190-209:7 210-219:0"));

    // The keyboard moves the focused track bar to its minimum: the shorter equal run shows.
    QTest::keyClick(w.minimumLengths[0], Qt::Key_Home);
    QCOMPARE(w.minimumLengths[0]->value(), 16);
    QCOMPARE(
        ShowText(r.patternAnalysis.map().Entries()),
        QStringLiteral("0-19:0 20-49:5 50-69:0 70-109:5 110-129:0 130-169:6 170-189:0 190-209:7 210-219:0"));
    QVERIFY(w.statisticsLabels[0]->text().startsWith(QStringLiteral(
        "Минимальная длина отрезка: 16 d   = 10 h\n\nКоличество таковых отрезков: 2\nСуммарная "
        "длина в байтах: 70 d   = 46 h")));

    // A click on the list selects; a colour change keeps the selection.
    QTest::mouseClick(w.mapViews->ListCanvas(), Qt::LeftButton, {}, QPoint(100, 8 + 34 * 1 + 10));
    QCOMPARE(w.selectedEntry(), 1);
    QCOMPARE(r.List().pixelColor(7, 8 + 34 + 17), kMark);
    QTest::keyClick(w.colourChoices[0], Qt::Key_Up);  // code 5 -> 4
    QCOMPARE(w.colourChoices[0]->currentIndex(), 3);
    QCOMPARE(
        ShowText(r.patternAnalysis.map().Entries()),
        QStringLiteral("0-19:0 20-49:4 50-69:0 70-109:4 110-129:0 130-169:6 170-189:0 190-209:7 210-219:0"));
    QCOMPARE(w.selectedEntry(), 1);
    QVERIFY(!w.sampleLine->text().isEmpty());
    QImage list = r.List();
    QCOMPARE(list.pixelColor(7, 8 + 34 + 17), kMark);
    QCOMPARE(list.pixelColor(49, 8 + 34 + 17), Bgr(SectionColors[4]));
    QCOMPARE(r.Bar().pixelColor(7, w.barRow(1)), kMark);

    // Unchecking a kind hides its runs, drops the selection and empties sampleLine.
    QTest::mouseClick(w.kindChecks[1], Qt::LeftButton, {}, QPoint(5, 8));
    QVERIFY(!w.kindChecks[1]->isChecked());
    QVERIFY(!w.minimumLengths[1]->isEnabled());
    QVERIFY(!w.colourChoices[1]->isEnabled());
    QCOMPARE(ShowText(r.patternAnalysis.map().Entries()),
             QStringLiteral("0-19:0 20-49:4 50-69:0 70-109:4 110-189:0 190-209:7 210-219:0"));
    QCOMPARE(w.selectedEntry(), -1);
    QVERIFY(w.sampleLine->text().isEmpty());
    list = r.List();
    QCOMPARE(list.pixelColor(7, 8 + 34 + 17), kWhite);
    QVERIFY(w.statisticsLabels[1]->text().startsWith(QStringLiteral("Минимальная длина отрезка: 32")));

    // Back up to the longest: the shorter equal run hides again.
    w.mapViews->ListCanvas()->setFocus();
    QTest::mouseClick(w.mapViews->ListCanvas(), Qt::LeftButton, {}, QPoint(100, 8 + 34 * 3 + 10));
    QCOMPARE(w.selectedEntry(), 3);
    w.minimumLengths[0]->setFocus();
    QTest::keyClick(w.minimumLengths[0], Qt::Key_End);
    QCOMPARE(w.minimumLengths[0]->value(), 40);
    QCOMPARE(ShowText(r.patternAnalysis.map().Entries()),
             QStringLiteral("0-69:0 70-109:4 110-189:0 190-209:7 210-219:0"));
    QCOMPARE(w.selectedEntry(), -1);
    w.close();
}

void PatternWindowTest::listAndBarClicks() {
    // Forty equal runs of 40 bytes after fillers of 24 (6 before the first):
    // 81 entries, more than the list shows.
    Image image;
    for (int i = 0; i < 40; ++i)
        image.Filler(i == 0 ? 6 : 24).Equal(40, static_cast<std::uint8_t>(0xA0 + (i % 2) * 0x11));
    image.Filler(5);
    const QByteArray bytes = image.Bytes();
    Rig r;
    QVERIFY(r.Open(*dir_, bytes));
    QVERIFY(r.Show());
    PatternWindow& w = *r.patternWindow;
    QCOMPARE(r.patternAnalysis.map().EntryCount(), 82);
    QVERIFY(w.mapViews->ListScroller()->isVisible());
    QCOMPARE(w.mapViews->LogicalListHeight(), std::int64_t{82 * 34 - 18});

    // The list: the top margin and the second row's top border are entry 0.
    const struct {
        int y;
        std::int32_t entry;
    } listClicks[] = {{0, 0}, {41, 0}, {42, 1}, {8 + 34 * 5 + 3, 5}};
    for (const auto& c : listClicks) {
        QTest::mouseClick(w.mapViews->ListCanvas(), Qt::RightButton, {}, QPoint(120, c.y));
        QCOMPARE(w.selectedEntry(), c.entry);
        const TShowEntry e = r.patternAnalysis.map().Entry(c.entry);
        QCOMPARE(w.sampleLine->text().toStdString(), UpperLine(r.study, e.Start, e.Last - e.Start + 1));
        const QImage list = r.List();
        QCOMPARE(list.pixelColor(7, 8 + 34 * c.entry + 1), kMark);
        QCOMPARE(list.pixelColor(7, 8 + 34 * c.entry + 33), kMark);
        QCOMPARE(list.pixelColor(7, 8 + 34 * c.entry + 34), kWhite);
        const QImage bar = r.Bar();
        QCOMPARE(bar.pixelColor(7, w.barRow(c.entry)), kMark);
        QCOMPARE(bar.pixelColor(7, w.barRow(c.entry + 1)), kWhite);
        // The list's box of the entry lies one pixel right of the main window's.
        QCOMPARE(list.pixelColor(32, 8 + 34 * c.entry + 17), kBlack);
        QCOMPARE(list.pixelColor(31, 8 + 34 * c.entry + 17), kWhite);
        QCOMPARE(w.mapViews->LogicalListTop(), std::int64_t{0});  // list clicks do not scroll
    }
    // The gap of 6 bytes ends inside the sample: its end marker shows.
    QTest::mouseClick(w.mapViews->ListCanvas(), Qt::LeftButton, {}, QPoint(120, 10));
    QCOMPARE(w.sampleLine->text().count(QLatin1Char('|')), 2);

    // The bar: a click at an entry's row deep down scrolls the list to show it.
    const std::int32_t deep = 71;  // a run: entries alternate gap, run
    const int y = w.barRow(deep);
    QVERIFY(w.barRow(deep + 1) > y);
    QTest::mouseClick(w.mapViews->BarCanvas(), Qt::LeftButton, {}, QPoint(40, y));
    QCOMPARE(w.selectedEntry(), deep);
    const std::int64_t position = deep * 34 + 50 - w.mapViews->ListPanel()->height();
    QCOMPARE(w.mapViews->LogicalListTop(), -position);
    const QImage list = r.List();
    QCOMPARE(list.pixelColor(7, static_cast<int>(8 + 34 * deep + 17 - position)), kMark);
    // A run is longer than the sample: no end marker.
    QVERIFY(r.patternAnalysis.map().Entry(deep).Code != 0);
    QCOMPARE(w.sampleLine->text().count(QLatin1Char('|')), 1);
    // Below the last entry's row: the last entry before the end entry.
    QTest::mouseClick(w.mapViews->BarCanvas(), Qt::LeftButton, {},
                      QPoint(40, w.mapViews->BarCanvas()->height() - 1));
    QCOMPARE(w.selectedEntry(), 80);
    QCOMPARE(w.sampleLine->text().toStdString(),
             UpperLine(r.study, r.patternAnalysis.map().Entry(80).Start, 5));
    // A bar click above the second entry's row selects entry 0 and scrolls home.
    QTest::mouseClick(w.mapViews->BarCanvas(), Qt::LeftButton, {}, QPoint(40, w.barRow(1) - 1));
    QCOMPARE(w.selectedEntry(), 0);
    QCOMPARE(w.mapViews->LogicalListTop(), std::int64_t{0});
    w.close();
}

// Ctrl+Q reaches the window whatever control has the focus, flips the main
// window's base and redraws this window's diagrams in it.
void PatternWindowTest::ctrlQFlipsBothWindows() {
    Rig r;
    QVERIFY(r.Open(*dir_, Image().Filler(10).Equal(300, 0).Filler(10).Bytes()));
    QVERIFY(r.Show());
    PatternWindow& w = *r.patternWindow;
    const QRect caption(137 - 28 - 1, 1, 27, 12);
    const QImage hexBar = r.Bar();
    const QImage hexList = r.List();
    QVERIFY(r.session.showHex());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(!r.session.showHex());
    QCOMPARE(r.mainWindow.numberBaseAction->text(),
             QStringLiteral("Перевести адреса в 16-ную систему счисления"));
    const QImage decBar = r.Bar();
    QVERIFY(HasColour(decBar, caption, kMark));
    QVERIFY(hexBar.copy(caption) != decBar.copy(caption));
    QVERIFY(hexList.copy(QRect(70, 0, 90, 120)) != r.List().copy(QRect(70, 0, 90, 120)));
    // Other modifiers held as well still count; a plain Q does nothing.
    QTest::keyClick(w.transferButton, Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(r.session.showHex());
    QTest::keyClick(w.transferButton, Qt::Key_Q);
    QVERIFY(r.session.showHex());
    QCOMPARE(r.Bar().copy(caption), hexBar.copy(caption));
    w.close();
}

// The transfer from the menu: the runs laid over the map, the window closed,
// its arrays emptied, and the main window showing the new map.
void PatternWindowTest::transferThenClose() {
    const QByteArray bytes = Image().Filler(10).Equal(50, 0x77).Filler(40).Bytes();
    Rig r;
    QVERIFY(r.Open(*dir_, bytes));
    r.session.changeMap(MapChange::Verdict, [](SectionMap& m) {
        m.MergeVerdict(80, 89, 2);
        m.CurrentSection = 1;
    });
    r.FromMenu([&] { QTest::mouseClick(r.patternWindow->transferButton, Qt::LeftButton); });
    QVERIFY(!r.patternWindow->isVisible());
    QCOMPARE(MapText(r.map.Diagram), QStringLiteral("0:0 10:5 60:0 80:2 90:0 100:77"));
    QCOMPARE(r.map.CurrentSection, 0);
    QVERIFY(r.patternAnalysis.runs().empty());
    QCOMPARE(r.patternAnalysis.map().EntryCount(), 0);
    QVERIFY(r.boxes.shown.isEmpty());

    // The main window laid its views out again and shows the first section's sample.
    const QImage list = r.mainWindow.mapViews->ListCanvas()->grab().toImage();
    const int codes[] = {0, 5, 0, 2, 0};
    for (int row = 0; row < 5; ++row)
        QCOMPARE(list.pixelColor(48, 8 + 34 * row + 17),
                 Bgr(SectionColors[static_cast<std::size_t>(codes[row])]));
    QCOMPARE(list.pixelColor(7, 8 + 17), kMark);
    const QString sample = QString::fromStdString(CodeSample(r.study, 0, 10, 12))
                               .replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QCOMPARE(r.mainWindow.codeSample->toPlainText(), sample);
    QCOMPARE(r.mainWindow.mapViews->LogicalListHeight(), ListHeight(6));
}

// Filters changed, then the close box: the map stays, the main window still refreshes.
void PatternWindowTest::closeWithoutTransfer() {
    const QByteArray bytes = Image().Filler(10).Equal(50, 0x77).Filler(40).Bytes();
    Rig r;
    QVERIFY(r.Open(*dir_, bytes));
    r.session.changeMap(MapChange::Verdict, [](SectionMap& m) {
        m.MergeVerdict(20, 29, 3);
        m.CurrentSection = 2;
    });
    const TDiagram before = r.map.Diagram;
    r.mainWindow.codeSample->clear();
    r.FromMenu([&] {
        QTest::keyClick(r.patternWindow->minimumLengths[0], Qt::Key_End);
        QTest::mouseClick(r.patternWindow->kindChecks[0], Qt::LeftButton, {}, QPoint(5, 8));
        r.patternWindow->close();
    });
    QCOMPARE(r.map.Diagram, before);
    QCOMPARE(r.map.CurrentSection, 2);
    QCOMPARE(r.patternAnalysis.map().EntryCount(), 0);
    QVERIFY(r.patternAnalysis.runs().empty());
    const QString sample = QString::fromStdString(CodeSample(r.study, 30, 70, 12))
                               .replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QCOMPARE(r.mainWindow.codeSample->toPlainText(), sample);
    QCOMPARE(r.mainWindow.mapViews->ListCanvas()->grab().toImage().pixelColor(7, 8 + 34 * 2 + 17), kMark);
}

// Colours and track bar positions stay from one opening to the next; the
// check boxes are set anew.
void PatternWindowTest::choicesSurviveReopening() {
    const QByteArray bytes =
        Image().Filler(10).Equal(60, 0x77).Filler(10).Alternating(40, 1, 9).Filler(10).Bytes();
    Rig r;
    QVERIFY(r.Open(*dir_, bytes));
    QVERIFY(r.Show());
    PatternWindow& w = *r.patternWindow;
    QTest::keyClick(w.minimumLengths[0], Qt::Key_PageUp);  // step 10
    QCOMPARE(w.minimumLengths[0]->value(), 42);
    QTest::keyClick(w.colourChoices[1], Qt::Key_Down);
    QCOMPARE(w.colourChoices[1]->currentIndex(), 6);
    QTest::mouseClick(w.kindChecks[1], Qt::LeftButton, {}, QPoint(5, 8));
    QVERIFY(!w.kindChecks[1]->isChecked());
    w.close();
    QVERIFY(r.Show());
    QCOMPARE(w.minimumLengths[0]->value(), 42);
    QCOMPARE(w.colourChoices[1]->currentIndex(), 6);
    QVERIFY(w.kindChecks[1]->isChecked());
    QCOMPARE(ShowText(r.patternAnalysis.map().Entries()),
             QStringLiteral("0-9:0 10-69:5 70-79:0 80-119:7 120-129:0"));
    w.close();
}

// A taller window lengthens both panels and lays the bar out for the new height.
void PatternWindowTest::tallerWindow() {
    Image image;
    for (int i = 0; i < 20; ++i) image.Filler(20).Equal(40, 0x55);
    Rig r;
    QVERIFY(r.Open(*dir_, image.Bytes()));
    QVERIFY(r.Show());
    PatternWindow& w = *r.patternWindow;
    QVERIFY(w.mapViews->ListScroller()->isVisible());  // 41 entries: list 1376 high
    w.resize(663, 1500);
    QTRY_COMPARE(w.height(), 1500);
    QCOMPARE(w.width(), 663);
    QCOMPARE(w.mapViews->ListPanel()->height(), 1493);
    QCOMPARE(w.mapViews->BarPanel()->height(), 1493);
    QVERIFY(!w.mapViews->ListScroller()->isVisible());
    QCOMPARE(int(w.barRow(r.patternAnalysis.map().EntryCount() - 1)), BarHeight(1493) + 8);
    w.resize(663, 671);
    QTRY_VERIFY(w.mapViews->ListScroller()->isVisible());
    QCOMPARE(int(w.barRow(r.patternAnalysis.map().EntryCount() - 1)), BarHeight(664) + 8);
    w.close();
}

// A longest run of two million bytes has ticks every 1000, far more than the
// bar has columns: every column between the first and the last tick shows one.
void PatternWindowTest::ticksPastTheColumns() {
    QWidget window;
    TrackBar track(&window);
    track.setGeometry(4, 16, 309, 33);
    track.setRange(16, 2000000);
    track.setValue(32);
    track.SetTicks(TickStep(2000000), 2000000);
    window.show();
    const std::vector<std::int32_t> ticks = track.TickValues();
    QCOMPARE(ticks.size(), std::size_t{1999});
    QCOMPARE(ticks.front(), 1000);
    QCOMPARE(ticks.back(), 1999000);
    const QImage img = track.grab().toImage();
    const QColor ink = track.palette().color(QPalette::WindowText);
    for (int x = track.TickX(1000); x <= track.TickX(1999000); ++x)
        QVERIFY2(HasColour(img, QRect(x, 0, 1, 13), ink), qPrintable(QString::number(x)));
    QVERIFY(!HasColour(img, QRect(track.TickX(1000) - 2, 0, 1, 13), ink));
    QVERIFY(!HasColour(img, QRect(track.TickX(2000000) + 2, 0, 1, 13), ink));
}

// The sample shows the bytes as they were opened: with the file on disk
// gone it still shows them, and no error box comes up.
void PatternWindowTest::sampleWithTheFileGone() {
    Rig r;
    QVERIFY(r.Open(*dir_, Image().Filler(6).Equal(40, 0x77).Filler(30).Bytes()));
    QVERIFY(r.Show());
    const std::string expected = UpperLine(r.study, 6, 40);
    QVERIFY(QFile::remove(QString::fromStdString(r.study.StudyFileName)));
    QTest::mouseClick(r.patternWindow->mapViews->ListCanvas(), Qt::LeftButton, {}, QPoint(120, 8 + 34 + 10));
    QCOMPARE(r.patternWindow->selectedEntry(), 1);
    QCOMPARE(r.patternWindow->sampleLine->text().toStdString(), expected);
    QVERIFY(r.boxes.shown.isEmpty());
    r.patternWindow->close();
}

QTEST_MAIN(PatternWindowTest)
#include "pattern_window_test.moc"
