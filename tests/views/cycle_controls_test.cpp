// lib
#include "session/session.h"
#include "tests/support/fakes.h"
#include "ui/views/cycle_controls.h"
#include "ui/views/hex_edit.h"
// Qt
#include <QCheckBox>
#include <QFile>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
// Std
#include <memory>

using namespace tarvis;
using namespace tarvis::ui;
using namespace tarvis::ui::testing;

namespace {

// The controls of the main window's three groups, unplaced, tied to a session
// with a file of `length` bytes open.
struct Rig {
    QTemporaryDir dir;
    Session session;
    FakeMessageBoxes boxes;
    QWidget window;
    QWidget filterGroup{&window};  // each group's radio buttons exclude each other
    QWidget ruleGroup{&window};
    CycleControls::Controls c;
    std::unique_ptr<CycleControls> controls;

    explicit Rig(int length) {
        const auto field = [this](QWidget* parent, int max, int min) {
            auto* f = new HexEdit(boxes, parent);
            f->SetValueMax(max);
            f->SetValueMin(min);
            f->SetShowHex(true);
            return f;
        };
        const auto byte = [&](QWidget* parent) { return field(parent, 255, 0); };
        c.rangeFirst = field(&window, 0, 0);
        c.rangeLast = field(&window, 0, 0);
        c.intervalCheck = new QCheckBox(&window);
        c.interval = field(&window, 256, 1);
        c.restoreCheck = new QCheckBox(&window);
        c.autoAdvanceCheck = new QCheckBox(&window);
        for (QRadioButton** b : {&c.rangeFilter, &c.allBytesFilter, &c.singleValueFilter})
            *b = new QRadioButton(&filterGroup);
        for (HexEdit** f : {&c.filterLow, &c.filterHigh, &c.filterValue}) *f = byte(&filterGroup);
        for (QRadioButton** b :
             {&c.increaseRule, &c.decreaseRule, &c.constantRule, &c.sequenceRule, &c.randomRule})
            *b = new QRadioButton(&ruleGroup);
        for (HexEdit** f : {&c.amount, &c.constantValue, &c.sequenceStart, &c.sequenceEnd})
            *f = byte(&ruleGroup);
        controls = std::make_unique<CycleControls>(session, c);
        Open(length);
    }
    void Open(int length) {
        const QString path = dir.filePath(QStringLiteral("image%1.bin").arg(length));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray(length, 'x')) != length)
            QTest::qFail("the study file could not be written", __FILE__, __LINE__);
        f.close();
        if (!session.openStudyFile(QFile::encodeName(path).toStdString()).ok())
            QTest::qFail("the study file could not be opened", __FILE__, __LINE__);
    }
};

// Typed over the whole text, as after a Tab into the field.
void TypeOver(HexEdit* field, const QString& keys) {
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, keys);
}

}  // namespace

class CycleControlsTest : public QObject {
    Q_OBJECT

private slots:
    // A range set through the session reaches both fields in one change:
    // the field written first never sends the session half of the new range.
    void sessionRangeReachesBothFields_data() {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<QString>("firstText");
        QTest::addColumn<QString>("lastText");
        QTest::newRow("both ends move") << 0x21 << 0x87 << "21"
                                        << "87";
        QTest::newRow("past the old last") << 0x200 << 0x2FF << "200"
                                           << "2FF";
        QTest::newRow("reversed") << 0x90 << 0x10 << "90"
                                  << "10";
        QTest::newRow("beyond the file's end") << 0x3FE << 0x7FFF << "3FE"
                                               << "3FF";
    }
    void sessionRangeReachesBothFields() {
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(QString, firstText);
        QFETCH(QString, lastText);
        Rig r(0x400);
        r.session.setRange(0, 0x100);
        const IndexRange expected = {firstText.toInt(nullptr, 16), lastText.toInt(nullptr, 16)};
        QSignalSpy changes(&r.session, &Session::rangeChanged);
        r.session.setRange(first, last);
        QCOMPARE(changes.size(), 1);
        QCOMPARE(r.session.range(), expected);
        QCOMPARE(r.c.rangeFirst->text(), firstText);
        QCOMPARE(r.c.rangeLast->text(), lastText);
    }

    // Settings set through the session reach every control, and none of them
    // sends the session anything back.
    void sessionSettingsReachControls() {
        Rig r(0x100);
        const CycleSettings s{.everyNth = false,
                              .interval = 0x1F,
                              .filter = {ValueFilter::Single, 0x20, 0x30, 0x42},
                              .rule = {ReplaceRule::Sequence, 2, 0x55, 0x0A, 0x0C},
                              .restore = false,
                              .autoAdvance = true};
        QSignalSpy changes(&r.session, &Session::cycleSettingsChanged);
        r.session.setCycleSettings(s);
        QCOMPARE(changes.size(), 1);
        QCOMPARE(r.session.cycleSettings(), s);
        QVERIFY(!r.c.intervalCheck->isChecked());
        QCOMPARE(r.c.interval->text(), QStringLiteral("1F"));
        QVERIFY(!r.c.restoreCheck->isChecked());
        QVERIFY(r.c.autoAdvanceCheck->isChecked());
        QVERIFY(r.c.singleValueFilter->isChecked());
        QVERIFY(!r.c.rangeFilter->isChecked());
        QCOMPARE(r.c.filterLow->text(), QStringLiteral("20"));
        QCOMPARE(r.c.filterHigh->text(), QStringLiteral("30"));
        QCOMPARE(r.c.filterValue->text(), QStringLiteral("42"));
        QVERIFY(r.c.sequenceRule->isChecked());
        QVERIFY(!r.c.increaseRule->isChecked());
        QCOMPARE(r.c.amount->text(), QStringLiteral("2"));
        QCOMPARE(r.c.constantValue->text(), QStringLiteral("55"));
        QCOMPARE(r.c.sequenceStart->text(), QStringLiteral("A"));
        QCOMPARE(r.c.sequenceEnd->text(), QStringLiteral("C"));
    }

    // Each edit of a control reaches the session at once; a field typed in
    // keeps its caret while the session follows it digit by digit.
    void editsReachTheSession() {
        Rig r(0x1000);
        r.window.show();
        QVERIFY(QTest::qWaitForWindowActive(&r.window));
        QSignalSpy ranges(&r.session, &Session::rangeChanged);
        TypeOver(r.c.rangeLast, QStringLiteral("10e"));
        QCOMPARE(r.c.rangeLast->text(), QStringLiteral("10E"));
        QCOMPARE(r.c.rangeLast->cursorPosition(), 3);
        QCOMPARE(ranges.size(), 3);
        QCOMPARE(r.session.range(), (IndexRange{0, 0x10E}));

        TypeOver(r.c.filterLow, QStringLiteral("3f"));
        QCOMPARE(r.c.filterLow->cursorPosition(), 2);
        QCOMPARE(r.session.cycleSettings().filter.low, 0x3F);
        QTest::mouseClick(r.c.randomRule, Qt::LeftButton);
        QCOMPARE(r.session.cycleSettings().rule.kind, ReplaceRule::Random);
        QTest::mouseClick(r.c.allBytesFilter, Qt::LeftButton);
        QCOMPARE(r.session.cycleSettings().filter.kind, ValueFilter::All);
        r.c.restoreCheck->click();
        QCOMPARE(r.session.cycleSettings().restore, r.c.restoreCheck->isChecked());
        // A value typed below the interval's limit is lifted, in the field and the session.
        TypeOver(r.c.interval, QStringLiteral("0"));
        QCOMPARE(r.c.interval->text(), QStringLiteral("1"));
        QCOMPARE(r.session.cycleSettings().interval, 1);
    }

    // An emptied range field leaves the session alone, and counts as 0 once
    // the other field is edited or a command reads the fields.
    void emptiedFieldCountsAsZero_data() {
        QTest::addColumn<bool>("byCommand");
        QTest::newRow("the other field edited") << false;
        QTest::newRow("read by a command") << true;
    }
    void emptiedFieldCountsAsZero() {
        QFETCH(bool, byCommand);
        Rig r(0x1000);
        r.session.setRange(0x40, 0x80);
        r.window.show();
        QVERIFY(QTest::qWaitForWindowActive(&r.window));
        TypeOver(r.c.rangeFirst, QStringLiteral("\b"));
        QCOMPARE(r.c.rangeFirst->text(), QString());
        QCOMPARE(r.session.range(), (IndexRange{0x40, 0x80}));
        if (byCommand) {
            r.controls->settle();
            QCOMPARE(r.session.range(), (IndexRange{0, 0x80}));
        } else {
            TypeOver(r.c.rangeLast, QStringLiteral("9"));
            QCOMPARE(r.session.range(), (IndexRange{0, 9}));
        }
        QCOMPARE(r.c.rangeFirst->text(), QStringLiteral("0"));
    }

    // Another file's open: the fields reach its last byte, and a range kept
    // inside it by the session is what they show.
    void openLimitsTheFields() {
        Rig r(0x1000);
        QCOMPARE(r.c.rangeLast->ValueMax(), 0xFFF);
        r.session.setRange(0x800, 0xF00);
        r.Open(0x100);
        QCOMPARE(r.c.rangeFirst->ValueMax(), 0xFF);
        QCOMPARE(r.c.rangeLast->ValueMax(), 0xFF);
        QCOMPARE(r.session.range(), (IndexRange{0xFF, 0xFF}));
        QCOMPARE(r.c.rangeFirst->text(), QStringLiteral("FF"));
        QCOMPARE(r.c.rangeLast->text(), QStringLiteral("FF"));
        r.Open(0x2000);
        QCOMPARE(r.c.rangeLast->ValueMax(), 0x1FFF);
        r.session.setRange(0x1800, 0x1FFF);
        QCOMPARE(r.c.rangeFirst->text(), QStringLiteral("1800"));
        QCOMPARE(r.c.rangeLast->text(), QStringLiteral("1FFF"));
    }
};

QTEST_MAIN(CycleControlsTest)
#include "cycle_controls_test.moc"
