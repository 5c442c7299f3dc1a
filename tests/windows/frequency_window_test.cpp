// lib
#include "analysers/frequency_table.h"
#include "core/code_sample.h"
#include "core/study_file.h"
#include "sectionmap/section_map.h"
#include "session/path_text.h"
#include "tests/support/box_closer.h"
#include "tests/windows/app_fixture.h"
#include "ui/platform/display_text.h"
#include "ui/platform/message_boxes.h"
#include "ui/views/hex_edit.h"
#include "ui/views/widget_helpers.h"
#include "ui/windows/frequency_window.h"
#include "ui/windows/main_window.h"
// Qt
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFontMetricsF>
#include <QFrame>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
// Std
#include <memory>
#include <vector>

using namespace tarvis;
using namespace tarvis::ui;
using namespace tarvis::ui::testing;

namespace {

// Opens a small study file, runs the byte count in the frequency window, and checks its texts, its
// numbers and the pixels of its histogram. Rig writes the file and adds the window to the
// application's fixture; a test then shows the window over a range, analyses, and reads back the
// labels, the analysis or a grabbed picture. Showing comes before analysing, because activation
// takes over the range and drops an earlier result. The pixel checks share one geometry: bars
// three pixels wide from column 10, with the tallest reaching row 10 above a baseline 26 rows from
// the bottom.
const QColor kWhite = ColorFromBgr(0x00FFFFFF);
const QColor kBand = ColorFromBgr(0x00F0F0F0);
// The lowest byte is red and the third is blue, the reverse of the usual web order, so FF0000 is
// blue here and 0000FF is red.
const QColor kBlue = ColorFromBgr(0x00FF0000);
const QColor kRed = ColorFromBgr(0x000000FF);
const QColor kLime = ColorFromBgr(0x0000FF00);
const QColor kNavy = ColorFromBgr(0x00800000);
const QColor kOrange = ColorFromBgr(0x000080FF);
const QColor kGrey = ColorFromBgr(0x00808080);

// Byte value -> how often it occurs; the file holds them in this order.
using Counts = QList<QPair<int, int>>;

QByteArray BytesOf(const Counts& counts) {
    QByteArray bytes;
    // The pairs {10 hex, 4} and {FF hex, 1} give the five bytes 10 10 10 10 FF. The order of the
    // list is also the order in the file.
    for (auto [value, count] : counts) bytes.append(count, static_cast<char>(value));
    return bytes;
}

// The main window with a study file open, and the byte frequency window over it.
struct Rig : App {
    QTemporaryDir dir;
    // Used when a test needs a box that really takes the activation away from the window, which a
    // fake cannot do.
    QtMessageBoxes realBoxes;

    explicit Rig(const QByteArray& bytes, bool realBoxesInWindow = false) {
        const QString path = dir.filePath(QStringLiteral("image.bin"));
        WriteAll(path, bytes);
        Open(path);
        if (realBoxesInWindow)
            AddFrequencyWindow(realBoxes);
        else
            AddFrequencyWindow();
    }
    // The window goes before the boxes it may answer with.
    ~Rig() {
        mainWindow.link({});
        frequencyWindow.reset();
    }
    // The main window's range, then the window shown and activated once.
    bool Show(std::int32_t first, std::int32_t last) {
        mainWindow.rangeFirst->SetValue(first);
        mainWindow.rangeLast->SetValue(last);
        const int before = frequencyWindow->activationCount();
        frequencyWindow->show();
        if (!QTest::qWaitForWindowActive(frequencyWindow.get())) return false;
        return QTest::qWaitFor([&] { return frequencyWindow->activationCount() == before + 1; });
    }
    void Analyse(std::int32_t first, std::int32_t last) {
        frequencyWindow->rangeFirst->SetValue(first);
        frequencyWindow->rangeLast->SetValue(last);
        QTest::mouseClick(frequencyWindow->analyseButton, Qt::LeftButton);
    }
    QImage HistogramImage() const { return frequencyWindow->histogram->grab().toImage(); }
    int Baseline() const { return frequencyWindow->histogram->height() - 26; }
};

// Lets the expected texts be written with a carriage return between lines, while the labels hold
// line feeds.
QString Lines(const char* text) {
    return QString::fromUtf8(text).replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

// The first row from the top whose pixel in column x has the colour.
int FirstRow(const QImage& img, int x, const QColor& color) {
    for (int y = 0; y < img.height(); ++y)
        if (img.pixelColor(x, y) == color) return y;
    // No such pixel in the column, which is what the tests expect for a value that does not occur.
    return -1;
}

}  // namespace

class FrequencyWindowTest : public QObject {
    Q_OBJECT
private slots:
    // The percentages are expected with a decimal comma, so the locale is fixed and not taken from
    // the machine.
    void init() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    void layout_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");  // in the window's client area
        QTest::addColumn<QString>("text");
        QTest::newRow("rangeFromLabel")
            << "rangeFromLabel" << QRect(8, 16, 0, 13) << "Анализируемый участок:   с";
        QTest::newRow("rangeFirst") << "rangeFirst" << QRect(160, 12, 70, 21) << "0";
        QTest::newRow("rangeFirstUnit") << "rangeFirstUnit" << QRect(232, 16, 0, 13) << "h   по";
        QTest::newRow("rangeLast") << "rangeLast" << QRect(268, 12, 70, 21) << "0";
        QTest::newRow("rangeLastUnit") << "rangeLastUnit" << QRect(340, 16, 0, 13) << "h";
        QTest::newRow("analyseButton") << "analyseButton" << QRect(384, 8, 169, 25) << "Выполнить анализ";
        QTest::newRow("rangeInfoGroup")
            << "rangeInfoGroup" << QRect(8, 40, 321, 77) << "Информация о проанализированном участке:";
        QTest::newRow("rangeStatistics") << "rangeStatistics" << QRect(16, 56, 305, 53) << "";
        QTest::newRow("valueInfoGroup")
            << "valueInfoGroup" << QRect(352, 40, 201, 77) << "Информация о значении байта";
        QTest::newRow("valueReadout") << "valueReadout" << QRect(360, 56, 185, 53) << "";
        QTest::newRow("histogramPanel") << "histogramPanel" << QRect(8, 128, 826, 497) << "";
        QTest::newRow("histogram") << "histogram" << QRect(9, 129, 824, 495) << "";
        QTest::newRow("sampleLine") << "sampleLine" << QRect(22, 638, 797, 19) << "";
    }
    // Geometry as laid out; a width of 0 stands for a label sized to its caption,
    // which must end before the control to its right.
    void layout() {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        Rig r(QByteArray(100, 'x'));
        FrequencyWindow& f = *r.frequencyWindow;
        const QHash<QString, QWidget*> controls = {
            {"rangeFromLabel", f.rangeFromLabel}, {"rangeFirst", f.rangeFirst},
            {"rangeFirstUnit", f.rangeFirstUnit}, {"rangeLast", f.rangeLast},
            {"rangeLastUnit", f.rangeLastUnit},   {"analyseButton", f.analyseButton},
            {"rangeInfoGroup", f.rangeInfoGroup}, {"rangeStatistics", f.rangeStatistics},
            {"valueInfoGroup", f.valueInfoGroup}, {"valueReadout", f.valueReadout},
            {"histogramPanel", f.histogramPanel}, {"histogram", f.histogram},
            {"sampleLine", f.sampleLine}};
        QWidget* w = controls.value(name);
        QVERIFY(w);
        const QRect at(w->mapTo(&f, QPoint(0, 0)), w->size());
        if (geometry.width() == 0) {
            QCOMPARE(at.topLeft(), geometry.topLeft());
            QVERIFY(at.right() < (name == "rangeFromLabel" ? 160 : name == "rangeFirstUnit" ? 268 : 384));
        } else {
            QCOMPARE(at, geometry);
        }
        QString shown;
        if (auto* l = qobject_cast<QLabel*>(w)) shown = l->text();
        if (auto* e = qobject_cast<QLineEdit*>(w)) shown = e->text();
        if (auto* b = qobject_cast<QPushButton*>(w)) shown = b->text();
        if (auto* g = qobject_cast<QGroupBox*>(w)) shown = g->title();
        QCOMPARE(shown, text);
        QCOMPARE(f.windowTitle(), QStringLiteral("Подсчёт частоты встречаемости байт на указанном участке"));
        QCOMPARE(f.size(), QSize(842, 669));
        QCOMPARE(f.minimumWidth(), 842);
        QCOMPARE(f.maximumWidth(), 842);
    }

    // Tab order, hints, the fields' start state and the strip's look.
    void controls() {
        Rig r(QByteArray(100, 'x'));
        FrequencyWindow& f = *r.frequencyWindow;
        QList<QWidget*> chain;
        for (QWidget* w = f.nextInFocusChain(); w != &f; w = w->nextInFocusChain())
            if (w->focusPolicy() & Qt::TabFocus) chain << w;
        QCOMPARE(chain, (QList<QWidget*>{f.rangeFirst, f.rangeLast, f.analyseButton}));
        QVERIFY(f.sampleLine->isReadOnly());
        QCOMPARE(f.sampleLine->palette().color(QPalette::Text), ColorFromBgr(0x00CF0000));
        QCOMPARE(QFontMetrics(f.sampleLine->font()).horizontalAdvance(QStringLiteral("22 33|44")), 8 * 7);
        QCOMPARE(f.rangeFirst->toolTip(), QStringLiteral("Индекс первого байта анализируемого участка"));
        QCOMPARE(f.rangeLast->toolTip(), QStringLiteral("Индекс последнего байта анализируемого участка"));
        QVERIFY(f.analyseButton->toolTip().startsWith(QStringLiteral("Проанализировать участок (а именно")));
        QVERIFY(f.rangeStatistics->toolTip().startsWith(
            QStringLiteral("Несколько простых чисел, характеризующих проан")));
        QVERIFY(f.valueReadout->toolTip().endsWith(QStringLiteral("значения на проанализированном участке")));
        QVERIFY(f.histogram->toolTip().endsWith(QStringLiteral("Сумма всех столбцов = 100%")));
        QVERIFY(f.sampleLine->toolTip().startsWith(QStringLiteral("Код начала проанализированного участка")));
        for (HexEdit* e : {f.rangeFirst, f.rangeLast}) {
            QCOMPARE(e->ValueMax(), 0);
            QCOMPARE(e->ValueMin(), 0);
            QVERIFY(e->ShowHex());
        }
        QCOMPARE(r.frequencyAnalysis.maxFrequency(), 0);
        QVERIFY(!r.frequencyAnalysis.table());
    }

    // Opening from the menu: the range comes from the main window, there is
    // no result, the focus is in the first field; closing releases the table.
    void openFromMenuAndClose() {
        Rig r(QByteArray(0x3000, 'x'));
        QVERIFY(r.mainWindow.frequencyAction->isEnabled());
        QVERIFY(r.session.showHex());
        r.mainWindow.rangeFirst->SetValue(0x123);
        r.mainWindow.rangeLast->SetValue(0x2FF);
        for (int opening = 1; opening <= 2; ++opening) {
            bool checked = false;
            QTimer::singleShot(0, [&] {
                QVERIFY(QTest::qWaitFor([&] { return r.frequencyWindow->activationCount() == opening; }));
                FrequencyWindow& f = *r.frequencyWindow;
                QCOMPARE(QApplication::activeModalWidget(), &f);
                QCOMPARE(r.frequencyAnalysis.maxFrequency(), -1);
                QVERIFY(r.frequencyAnalysis.table());
                QCOMPARE(f.rangeFirst->text(), QStringLiteral("123"));
                QCOMPARE(f.rangeLast->text(), QStringLiteral("2FF"));
                QCOMPARE(f.rangeLast->ValueMax(), 0x2FFF);
                QCOMPARE(f.sampleLine->text(),
                         QStringLiteral("Первые 36 байтов рассматриваемого участка (+2 байта до него)"));
                QCOMPARE(QApplication::focusWidget(), f.rangeFirst);
                QCOMPARE(f.rangeFirst->selectedText(), QStringLiteral("123"));
                // The bars of a first opening's analysis are gone on the second.
                const QImage image = r.HistogramImage();
                QCOMPARE(image.pixelColor(10, r.Baseline() - 1), kWhite);
                QTest::mouseClick(f.analyseButton, Qt::LeftButton);
                QCOMPARE(r.frequencyAnalysis.maxFrequency(), 0x2FF - 0x123 + 1);
                QCOMPARE(r.HistogramImage().pixelColor(10 + 3 * 'x', r.Baseline() - 1), kBlue);
                checked = true;
                f.close();
            });
            r.mainWindow.frequencyAction->trigger();
            QVERIFY(checked);
            QVERIFY(!r.frequencyWindow->isVisible());
            QVERIFY(!r.frequencyAnalysis.table());
            QCOMPARE(r.frequencyAnalysis.maxFrequency(), 0x2FF - 0x123 + 1);
        }
    }

    void histogram_data() {
        QTest::addColumn<Counts>("counts");
        QTest::addColumn<int>("fileLength");   // the analysed bytes, then filler up to this length
        QTest::addColumn<QList<int>>("tops");  // bar top per value of counts
        QTest::addColumn<int>("uniformRow");
        QTest::addColumn<int>("bands");
        Counts all;
        for (int v = 0; v < 256; ++v) all << qMakePair(v, 2);
        // Histogram 495 high: baseline 469, 459 rows for the tallest bar.
        QTest::newRow("one byte") << Counts{{0x41, 1}} << 1 << QList<int>{10} << 467 << 256;
        QTest::newRow("all values equally often") << all << 512 << QList<int>(256, 10) << 10 << 1;
        QTest::newRow("one repeated value") << Counts{{0x00, 100}} << 300 << QList<int>{10} << 467 << 256;
        // 459 / 4 = 114.75 rows per byte; t = 5/256 * 459 / 4 = 2.24.
        QTest::newRow("two heights") << Counts{{0x10, 4}, {0xFF, 1}} << 5 << QList<int>{10, 354} << 467
                                     << 205;
    }
    void histogram() {
        QFETCH(Counts, counts);
        QFETCH(int, fileLength);
        QFETCH(QList<int>, tops);
        QFETCH(int, uniformRow);
        QFETCH(int, bands);
        QByteArray bytes = BytesOf(counts);
        const std::int32_t last = static_cast<std::int32_t>(bytes.size()) - 1;
        bytes.append(fileLength - bytes.size(), '\x7F');
        Rig r(bytes);
        QVERIFY(r.Show(0, 0));
        r.Analyse(0, last);
        QVERIFY(r.frequencyAnalysis.hasResult());
        const QImage img = r.HistogramImage();
        const int b = r.Baseline();
        QCOMPARE(b, 469);

        QList<int> present;
        for (auto [value, count] : counts) present << value;
        for (int v = 0; v < 256; ++v) {
            const int i = static_cast<int>(present.indexOf(v));
            const QColor bar = v % 2 ? kRed : kBlue;
            for (int x = 10 + 3 * v; x < 13 + 3 * v; ++x) {
                if (i >= 0) {
                    QCOMPARE(FirstRow(img, x, bar), tops[i]);
                    QCOMPARE(img.pixelColor(x, b - 1), bar);
                } else {
                    QCOMPARE(FirstRow(img, x, bar), -1);
                }
                QCOMPARE(img.pixelColor(x, b), kWhite);
                // The absent values' marks, 3 x 3 under the axis.
                for (int y = b + 16; y < b + 19; ++y) QCOMPARE(img.pixelColor(x, y) == kOrange, i < 0);
                QCOMPARE(img.pixelColor(x, b + 19), kWhite);
            }
        }

        // The stripes, counted down a column right of the bars' area seen
        // through no bar: light grey first, from the baseline up to row 10.
        const int column = 10 + 3 * (present.contains(0xFE) ? 0x41 : 0xFE) + 1;
        QCOMPARE(img.pixelColor(column, b - 1), present.contains(0xFE) ? kRed : kBand);
        if (!present.contains(0xFE)) {
            int stripes = 0;
            QColor previous = kWhite;
            for (int y = b - 1; y >= 10; --y) {
                const QColor c = img.pixelColor(column, y);
                QVERIFY(c == kBand || c == kWhite);
                stripes += c != previous;
                previous = c;
            }
            QCOMPARE(stripes, bands);
            for (int y = 0; y < 10; ++y) QCOMPARE(img.pixelColor(column, y), kWhite);
        }
        for (int y : {0, b - 1}) QCOMPARE(img.pixelColor(9, y), kWhite);

        // Scale marks: pixels 779..783 of the uniform share's row and of row 10.
        for (int row : {uniformRow, 10}) {
            for (int x = 779; x < 784; ++x) QCOMPARE(img.pixelColor(x, row), kNavy);
            QCOMPARE(img.pixelColor(778, row), kWhite);
            QCOMPARE(img.pixelColor(784, row), kWhite);
        }
        int limeRight = 0;
        for (int y = 0; y < b; ++y)
            for (int x = 779; x < img.width(); ++x) {
                const QColor c = img.pixelColor(x, y);
                QVERIFY2(x >= 786 || c == kWhite || c == kNavy,
                         qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
                if (c.green() > 200 && c.red() < 120 && c.blue() < 120) limeRight = std::max(limeRight, x);
            }
        QVERIFY(limeRight > 800);
        QVERIFY(limeRight < img.width() - 1);  // "100,00%" is not cut at the edge

        // Value axis: each group of 16 bars between two lines.
        for (int g = 0; g < 16; ++g) {
            for (int x : {10 + 48 * g, 57 + 48 * g}) {
                QCOMPARE(img.pixelColor(x, b + 1) == kNavy, false);
                for (int y = b + 2; y < b + 16; ++y) QCOMPARE(img.pixelColor(x, y), kNavy);
            }
            int ink = 0;
            for (int x = 12 + 48 * g; x < 56 + 48 * g; ++x)
                for (int y = b + 2; y < b + 15; ++y) ink += img.pixelColor(x, y) != kWhite;
            QVERIFY(ink > 20);
        }
    }

    void readout_data() {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("value");  // highlighted; -1 none
        QTest::newRow("9") << 9 << 200 << -1;
        QTest::newRow("10") << 10 << 3 << 0x00;
        QTest::newRow("12, under the axis") << 12 << 480 << 0x00;
        QTest::newRow("13") << 13 << 100 << 0x01;
        QTest::newRow("777") << 777 << 494 << 0xFF;
        QTest::newRow("778") << 778 << 200 << -1;
    }
    void readout() {
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(int, value);
        // Values 00 once, 01 twice, FF three times.
        Rig r(BytesOf({{0x00, 1}, {0x01, 2}, {0xFF, 3}}));
        QVERIFY(r.Show(0, 5));
        r.Analyse(0, 5);
        QTest::mouseMove(r.frequencyWindow->histogram, QPoint(14, 100));
        QTRY_COMPARE(r.frequencyWindow->highlightedValue(), 0x01);
        QTest::mouseMove(r.frequencyWindow->histogram, QPoint(x, y));
        QTRY_COMPARE(r.frequencyWindow->highlightedValue(), value);
        const QStringList expected = {Lines("Значение:\t\t00\rКоличество байт:\t1\rВ процентах:\t\t16,67%"),
                                      Lines("Значение:\t\t01\rКоличество байт:\t2\rВ процентах:\t\t33,33%"),
                                      Lines("Значение:\t\tFF\rКоличество байт:\t3\rВ процентах:\t\t50,00%")};
        QCOMPARE(r.frequencyWindow->valueReadout->text(),
                 value < 0 ? QString() : expected[value == 0xFF ? 2 : value]);
        const QImage img = r.HistogramImage();
        for (int v : {0x00, 0x01, 0xFF}) {
            const QColor c = img.pixelColor(11 + 3 * v, r.Baseline() - 1);
            QCOMPARE(c, v == value ? kLime : v % 2 ? kRed : kBlue);
        }
        // A new analysis highlights nothing until the mouse moves again.
        QTest::mouseClick(r.frequencyWindow->analyseButton, Qt::LeftButton);
        QCOMPARE(r.frequencyWindow->highlightedValue(), -1);
        QVERIFY(r.frequencyWindow->valueReadout->text().isEmpty());
        QCOMPARE(r.HistogramImage().pixelColor(11 + 3 * 0x01, r.Baseline() - 1), kRed);
    }

    // The statistics with the system's separator, the strip's upper line,
    // and both labels' numbers in one column within the label.
    void statistics() {
        // The length makes the share come out with a trailing zero: 256 of 17066 bytes is 1.50006
        // percent, shown as 1,50%.
        Rig r(QByteArray(17066, 'q'));
        QVERIFY(r.Show(0, 0));
        r.Analyse(0x100, 0x1FF);
        const QString expected = Lines(
            "Индекс первого байта:\t\t100 h = 256 d\rИндекс последнего байта:\t1FF h = 511 d\r"
            "Длина участка:\t\t\t100 h = 256 d\rПо отношению к длине файла:\t1,50%");
        QCOMPARE(r.frequencyWindow->rangeStatistics->text(), expected);
        // The strip shows the first line of the sample, the part before the line break.
        const QString sample = QString::fromStdString(CodeSample(r.study, 0x100, 0x100, 36));
        QCOMPARE(r.frequencyWindow->sampleLine->text(), sample.section(QStringLiteral("\r\n"), 0, 0));
        // 38 bytes, two before the range and 36 of it, take 76 digits and 37 separators, together
        // 113 characters.
        QCOMPARE(r.frequencyWindow->sampleLine->text().size(), 113);

        // Each line's number starts in the same column, after a gap behind its caption.
        const auto columns = [](QLabel* label) {
            const QImage img = label->grab().toImage();
            const QStringList lines = label->text().split(QLatin1Char('\n'));
            const QFontMetricsF fm(label->font());
            QList<int> starts;
            int rightmost = 0;
            for (int line = 0; line < lines.size(); ++line) {
                const int top = line * fm.height(), bottom = (line + 1) * fm.height();
                const auto inked = [&](int x) {
                    // Limited to the rows of one line of text, so that a longer line above or
                    // below does not count.
                    for (int y = top; y < bottom && y < img.height(); ++y)
                        if (img.pixelColor(x, y).lightness() < 160) return true;
                    return false;
                };
                // The caption is the text before the first tab. Its measured width is where the
                // search for the number begins, so the caption's own letters are not taken for it.
                const qreal captionEnd = fm.horizontalAdvance(lines[line].section(QLatin1Char('\t'), 0, 0));
                int x = static_cast<int>(captionEnd) + 1;
                while (x < img.width() && !inked(x)) ++x;
                if (x - captionEnd < 3) return QList<int>{};
                starts << x;
                for (int i = x; i < img.width(); ++i)
                    if (inked(i)) rightmost = std::max(rightmost, i);
            }
            starts << rightmost;
            return starts;
        };
        const QList<int> four = columns(r.frequencyWindow->rangeStatistics);
        QCOMPARE(four.size(), 5);
        for (int line = 1; line < 4; ++line) QCOMPARE(four[line], four[0]);

        // The largest indices a study file can have still fit.
        r.frequencyWindow->rangeStatistics->setText(
            DisplayText(QString::fromStdString(RangeStatistics(0x7FFFFFFD, 0x7FFFFFFE, 0x7FFFFFFF, ','))));
        const QList<int> largest = columns(r.frequencyWindow->rangeStatistics);
        QCOMPARE(largest.size(), 5);
        // The longer numbers must not push the column to the right, nor reach the edge of the
        // label.
        QCOMPARE(largest[0], four[0]);
        QVERIFY(largest[4] < r.frequencyWindow->rangeStatistics->width() - 2);

        QTest::mouseMove(r.frequencyWindow->histogram, QPoint(10 + 3 * 'q', 50));
        QTRY_VERIFY(!r.frequencyWindow->valueReadout->text().isEmpty());
        const QList<int> three = columns(r.frequencyWindow->valueReadout);
        // Three lines in this label, so three starting columns and the rightmost one.
        QCOMPARE(three.size(), 4);
        for (int line = 1; line < 3; ++line) QCOMPARE(three[line], three[0]);
        QVERIFY(three[3] < r.frequencyWindow->valueReadout->width() - 2);
    }

    // The file's last byte as the whole range is counted like any other, and
    // the strip shows it after its two predecessors.
    void lastByteOfFile() {
        QByteArray bytes(0x40, '\x01');
        bytes[0x3F] = '\xAB';
        Rig r(bytes);
        QVERIFY(r.Show(0x3F, 0x3F));
        QTest::mouseClick(r.frequencyWindow->analyseButton, Qt::LeftButton);
        QCOMPARE(r.frequencyAnalysis.analysedLength(), 1);
        QCOMPARE((*r.frequencyAnalysis.table())[0xAB].Count, 1);
        QCOMPARE(r.frequencyAnalysis.maxFrequency(), 1);
        QCOMPARE(r.frequencyWindow->sampleLine->text(), QStringLiteral("01 01|AB"));
        QVERIFY(r.frequencyWindow->rangeStatistics->text().endsWith(QStringLiteral("\t1,56%")));
        QCOMPARE(FirstRow(r.HistogramImage(), 10 + 3 * 0xAB, kRed), 10);
    }

    void enterInEitherField_data() {
        QTest::addColumn<bool>("endField");
        QTest::newRow("rangeFirst") << false;
        QTest::newRow("rangeLast") << true;
    }
    void enterInEitherField() {
        QFETCH(bool, endField);
        Rig r(QByteArray(64, 'a'));
        QVERIFY(r.Show(4, 11));
        HexEdit* field = endField ? r.frequencyWindow->rangeLast : r.frequencyWindow->rangeFirst;
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(r.frequencyAnalysis.analysedLength(), 8);
        QCOMPARE((*r.frequencyAnalysis.table())['a'].Count, 8);
        QVERIFY(r.frequencyWindow->isVisible());
        QVERIFY(r.frequencyWindow->rangeStatistics->text().contains(
            QStringLiteral("Длина участка:\t\t\t8 h = 8 d")));
    }

    // A message box over the window, the bounds warning or a field's own,
    // activates the window again when it closes: the range is read anew and
    // the result is dropped, but the picture stays until the histogram repaints.
    void messageBoxReactivates_data() {
        QTest::addColumn<bool>("fieldBox");
        QTest::newRow("bounds warning") << false;
        QTest::newRow("field's warning") << true;
    }
    void messageBoxReactivates() {
        QFETCH(bool, fieldBox);
        Rig r(QByteArray(0x400, 'z'), true);
        QVERIFY(r.Show(0x10, 0x20));
        FrequencyWindow& f = *r.frequencyWindow;
        r.Analyse(0, 0x3FF);
        QVERIFY(r.frequencyAnalysis.hasResult());
        const QString statistics = f.rangeStatistics->text();
        BoxCloser closer;
        if (fieldBox) {
            f.rangeFirst->setText(QStringLiteral("x12"));  // cut warning
        } else {
            f.rangeFirst->SetValue(0x300);
            f.rangeLast->SetValue(0x2FF);
            QTest::mouseClick(f.analyseButton, Qt::LeftButton);
        }
        QTRY_COMPARE(closer.closed, 1);
        QTRY_COMPARE(f.activationCount(), 2);
        QCOMPARE(f.rangeFirst->text(), QStringLiteral("10"));
        QCOMPARE(f.rangeLast->text(), QStringLiteral("20"));
        QCOMPARE(r.frequencyAnalysis.maxFrequency(), -1);
        QCOMPARE(f.rangeStatistics->text(), statistics);
        QCOMPARE(r.frequencyAnalysis.analysedLength(), 0x400);
        QCOMPARE(QApplication::focusWidget(), f.rangeFirst);
        // The readout has stopped.
        QTest::mouseMove(f.histogram, QPoint(10 + 3 * 'z', 100));
        QTest::qWait(20);
        QVERIFY(f.valueReadout->text().isEmpty());
        QCOMPARE(r.frequencyWindow->highlightedValue(), -1);
        // A fresh paint shows no histogram.
        f.resize(f.width(), f.height() - 1);
        QTRY_COMPARE(f.histogram->height(), 494);
        QCOMPARE(r.HistogramImage().pixelColor(11 + 3 * 'z', 400), kWhite);

        // Returning from another application is no activation.
        QApplication::setActiveWindow(nullptr);
        QApplication::setActiveWindow(&f);
        QTest::qWait(50);
        QCOMPARE(f.activationCount(), 2);
        f.close();
    }

    // A shorter window rescales the bars and bands; the strip keeps its
    // distance to the bottom edge.
    void resizeRescales() {
        Rig r(BytesOf({{0x10, 4}, {0xFF, 1}}));
        QVERIFY(r.Show(0, 4));
        r.Analyse(0, 4);
        FrequencyWindow& f = *r.frequencyWindow;
        f.resize(842, 400);
        QTRY_COMPARE(f.histogram->height(), 400 - 174);
        QCOMPARE(f.histogramPanel->geometry(), QRect(8, 128, 826, 400 - 172));
        QCOMPARE(f.sampleLine->geometry(), QRect(22, 400 - 31, 797, 19));
        const QImage img = r.HistogramImage();
        const int b = r.Baseline();
        QCOMPARE(b, 200);
        // 190 rows for the tallest bar: 47.5 rows per byte, rounded to 48.
        QCOMPARE(FirstRow(img, 10 + 3 * 0x10, kBlue), 10);
        QCOMPARE(FirstRow(img, 10 + 3 * 0xFF, kRed), 152);
        QCOMPARE(img.pixelColor(10 + 3 * 0x11, b + 17), kOrange);
        // t = 5/256 * 190 / 4 = 0.93: the first stripe is one row high.
        QCOMPARE(img.pixelColor(400, b - 1), kBand);
        QCOMPARE(img.pixelColor(400, b - 2), kWhite);

        f.resize(842, 1);
        QTRY_VERIFY(f.histogram->height() > 36);
        QVERIFY(f.height() >= 300 - (f.frameGeometry().height() - f.height()));
        QVERIFY(r.frequencyAnalysis.table());
        for (int v : {0x10, 0xFF}) QVERIFY(r.frequencyWindow->barTop(v) >= 10);
        f.close();
    }

    // Ctrl+Q in the window runs the main window's switch once per press,
    // whichever control has the focus.
    void ctrlQ_data() {
        QTest::addColumn<QString>("focus");
        QTest::newRow("rangeFirst") << "rangeFirst";
        QTest::newRow("analyseButton") << "analyseButton";
    }
    void ctrlQ() {
        QFETCH(QString, focus);
        Rig r(QByteArray(0x200, 'c'));
        QVERIFY(r.Show(0x10, 0x1FF));
        FrequencyWindow& f = *r.frequencyWindow;
        QWidget* target = focus == "rangeFirst" ? static_cast<QWidget*>(f.rangeFirst) : f.analyseButton;
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Q, Qt::ControlModifier);
        // A press that was handled twice, by both windows, would switch the base back and leave it
        // hexadecimal here.
        QVERIFY(!r.session.showHex());
        QCOMPARE(r.mainWindow.rangeFirst->text(), QStringLiteral("16"));
        QCOMPARE(r.mainWindow.numberBaseAction->text(),
                 QStringLiteral("Перевести адреса в 16-ную систему счисления"));
        QCOMPARE(f.rangeFirst->text(), QStringLiteral("16"));
        QCOMPARE(f.rangeLast->text(), QStringLiteral("511"));
        QCOMPARE(f.rangeFirstUnit->text(), QStringLiteral("d   по"));
        QCOMPARE(f.rangeLastUnit->text(), QStringLiteral("d"));
        // The second press returns to hexadecimal, and the fields and their units must follow: 511
        // is 1FF again.
        QTest::keyClick(target, Qt::Key_Q, Qt::ControlModifier);
        QVERIFY(r.session.showHex());
        QCOMPARE(f.rangeLast->text(), QStringLiteral("1FF"));
        QCOMPARE(f.rangeFirstUnit->text(), QStringLiteral("h   по"));
        QCOMPARE(f.rangeLastUnit->text(), QStringLiteral("h"));
        // The unit label has changed its text twice and must still end before the second field.
        QVERIFY(f.rangeFirstUnit->geometry().right() < f.rangeLast->x());
        f.close();
    }

    // Built from a session and nothing else, the window follows the
    // session's range and number base, whoever changes them.
    void fromSessionAlone() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("alone.bin"));
        QVERIFY(WriteAll(path, QByteArray(0x300, 'a')));
        Session session;
        QVERIFY(session.openStudyFile(EncodedPath(path)).ok());
        session.setRange(0x20, 0x2FF);
        FakeMessageBoxes boxes;
        FrequencyAnalysis analysis(session);
        FrequencyWindow f(session, analysis, boxes);
        f.show();
        QVERIFY(QTest::qWaitForWindowActive(&f));
        QTRY_COMPARE(f.activationCount(), 1);
        QCOMPARE(f.rangeFirst->text(), QStringLiteral("20"));
        QCOMPARE(f.rangeLast->text(), QStringLiteral("2FF"));
        QCOMPARE(f.rangeLast->ValueMax(), 0x2FF);
        // Set while the window is open, the range shows in its fields at once.
        session.setRange(0x40, 0x17F);
        QCOMPARE(f.rangeFirst->text(), QStringLiteral("40"));
        QCOMPARE(f.rangeLast->text(), QStringLiteral("17F"));
        QCOMPARE(f.activationCount(), 1);
        session.setRange(0x20, 0x2FF);
        session.switchNumberBase();
        QCOMPARE(f.rangeFirst->text(), QStringLiteral("32"));
        QCOMPARE(f.rangeLastUnit->text(), QStringLiteral("d"));
        QTest::mouseClick(f.analyseButton, Qt::LeftButton);
        QVERIFY(analysis.hasResult());
        QCOMPARE(analysis.analysedLength(), 0x2E0);
        QVERIFY(boxes.shown.isEmpty());
        f.close();
        QVERIFY(!analysis.table());
    }

    // The ruler's ticks stand under the strip's separators.
    void ruler() {
        Rig r(QByteArray(100, '\x11'));
        QVERIFY(r.Show(0, 0));
        // 98 bytes are analysed, more than the 36 that the strip shows, so the end of the range is
        // not in view.
        r.Analyse(2, 99);
        const QImage img = r.frequencyWindow->grab().toImage();
        const QRect e = r.frequencyWindow->sampleLine->geometry();
        QList<int> bars;
        for (int x = e.left(); x <= e.right(); ++x) {
            int ink = 0;
            for (int y = e.top(); y <= e.bottom(); ++y) {
                const QColor c = img.pixelColor(x, y);
                // The strip's text is blue, so a pixel whose blue is well above its red belongs to
                // a character.
                ink += c.blue() - c.red() > 100;
            }
            if (ink >= 10) bars << x;  // taller than the digits
        }
        // The range is longer than the strip: only the "|" before it.
        QCOMPARE(bars, QList<int>{e.left() + 41});
        QList<int> longTicks, shortTicks;
        for (int x = e.left(); x <= e.right(); ++x) {
            int rows = 0;
            // The ticks lie in the rows just below the strip. Their height tells the two kinds
            // apart: nine grey rows for a long one, three for a short one.
            for (int y = e.top() + 20; y < e.top() + 31; ++y) rows += img.pixelColor(x, y) == kGrey;
            if (rows == 9) longTicks << x - e.left();
            if (rows == 3) shortTicks << x - e.left();
        }
        // A byte takes three characters of seven pixels, 21 in all. Long ticks are 168 pixels
        // apart, which is eight bytes, and start under the bar before the range; the short ones
        // stand midway, four bytes or 84 pixels further on.
        QCOMPARE(longTicks, (QList<int>{41, 209, 377, 545, 713}));
        QCOMPARE(shortTicks, (QList<int>{125, 293, 461, 629}));
        r.frequencyWindow->close();
    }
};

QTEST_MAIN(FrequencyWindowTest)
#include "frequency_window_test.moc"
