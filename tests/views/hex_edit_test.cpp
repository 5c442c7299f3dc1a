// lib
#include "tests/support/fakes.h"
#include "ui/views/hex_value.h"
#include "ui/views/hex_edit.h"
// Qt
#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
// Std
#include <climits>
#include <memory>

using tarvis::ui::BoxKind;
using tarvis::ui::HexEdit;
using tarvis::ui::HexSpinBox;

namespace {

// The size goes along with the pointer because a string view need not end in a null character.
QString Q(std::u32string_view s) {
    return QString::fromUcs4(s.data(), qsizetype(s.size()));
}

// Also records what the field showed when each box came up; with
// takesFocus, each box is a real window that takes the focus while it is up,
// as a message box does.
class SnoopBoxes : public tarvis::ui::testing::FakeMessageBoxes {
public:
    // Not owned. init points it at the new easy_ before each test. While it is null, Show records
    // an empty string, so fieldTextAtBox still holds one entry per box.
    QLineEdit* field = nullptr;
    QStringList fieldTextAtBox;
    bool takesFocus = false;
    // The text is recorded before the focus is taken, so nothing that the focus change sets off
    // can alter the record. The base class then stores the box and supplies the answer.
    tarvis::ui::BoxAnswer Show(BoxKind kind, const QString& text) override {
        fieldTextAtBox << (field ? field->text() : QString());
        if (takesFocus) TakeFocusAway();
        return FakeMessageBoxes::Show(kind, text);
    }
    // A window of the program that is shown over the field and closed again.
    static void TakeFocusAway() {
        // The window lives on the stack and is gone when the function returns. The focus does not
        // count as returned by then: callers activate the test window themselves and wait for it.
        QWidget box;
        box.resize(100, 50);
        box.show();
        box.activateWindow();
        // QVERIFY returns from this helper alone. A failure is recorded for the running test, but
        // the caller's code goes on.
        QVERIFY(QTest::qWaitForWindowActive(&box));
    }
};

// Real key presses, one per character; non-Latin ones carry only their text,
// as a keyboard layout would deliver them.
void Type(QWidget* w, const QString& chars) {
    for (QChar c : chars) {
        // toLatin1 turns a Cyrillic letter into 0, so such characters cannot go through the char
        // overload of keyClick. They are sent as the text of an event with an unknown key.
        if (c.unicode() < 0x80)
            QTest::keyClick(w, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

}  // namespace

class HexEditTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> window_;
    // One object serves the whole run, which is why init empties its records before a test.
    SnoopBoxes boxes_;
    // The three field pointers do not own anything; the window is the parent and deletes the
    // fields.
    HexEdit* easy_ = nullptr;
    HexSpinBox* spin_ = nullptr;
    HexEdit* other_ = nullptr;

    // The properties in the order a window gives them.
    static void Configure(HexEdit* f, int max, int value, int min, bool hex) {
        f->SetValueMax(max);
        f->SetValue(value);
        f->SetValueMin(min);
        f->SetShowHex(hex);
    }
    QPoint UpArrowPoint() const { return {spin_->width() - 9, spin_->height() / 4}; }
    QPoint DownArrowPoint() const { return {spin_->width() - 9, spin_->height() * 3 / 4}; }
    QAbstractButton* ArrowAt(QPoint p) const { return qobject_cast<QAbstractButton*>(spin_->childAt(p)); }

private slots:
    void init() {
        window_ = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window_.get());
        // Tab order follows the order of creation. With other_, easy_, spin_ made in this order,
        // Tab from other_ and Backtab from spin_ both arrive at easy_, as selectAllOnFocus needs.
        other_ = new HexEdit(boxes_, window_.get());
        easy_ = new HexEdit(boxes_, window_.get());
        spin_ = new HexSpinBox(boxes_, window_.get());
        layout->addWidget(other_);
        layout->addWidget(easy_);
        layout->addWidget(spin_);
        boxes_.shown.clear();
        // correctionBoxKeepsCaret turns this on; left on, it would take the focus from the fields
        // in later tests.
        boxes_.takesFocus = false;
        boxes_.fieldTextAtBox.clear();
        boxes_.field = easy_;
        window_->show();
        // A widget gets the keyboard focus only in an active window, so the focus below has to
        // wait for this.
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
        // The focus starts elsewhere, so that its arrival in easy_ is an event of the test itself.
        other_->setFocus();
    }
    // Deletes the fields with the window. The raw pointers, boxes_.field among them, must not be
    // used again until the next init sets them.
    void cleanup() { window_.reset(); }

    // keyPresses holds what keyTyped reported and may differ from the final text: for 05 both
    // digits are reported, but the field ends as 5.
    void typing_data() {
        QTest::addColumn<bool>("hex");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("keyPresses");
        QTest::newRow("hex lowercase") << true << "ff"
                                       << "FF"
                                       << "FF";
        // Both letters are Cyrillic and lie on the F key of the Russian layout, so the key counts
        // and not the letter's shape. The result is FF, not AA.
        QTest::newRow("hex russian layout") << true << "аА"
                                            << "FF"
                                            << "FF";
        QTest::newRow("hex on A key") << true << "фи"
                                      << "AB"
                                      << "AB";
        QTest::newRow("hex g dropped") << true << "g1"
                                       << "1"
                                       << "1";
        // Three of the five characters are refused. They reach neither the text nor keyTyped,
        // which leaves 12 in both.
        QTest::newRow("decimal letters dropped") << false << "1Aaф2"
                                                 << "12"
                                                 << "12";
        QTest::newRow("leading zero vanishes") << false << "05"
                                               << "5"
                                               << "05";
    }
    void typing() {
        QFETCH(bool, hex);
        QFETCH(QString, typed);
        Configure(easy_, 255, 0, 0, hex);
        QSignalSpy presses(easy_, &HexEdit::keyTyped);
        easy_->setFocus();
        // Empties the 0 set by Configure, so the final text comes from the typed characters alone.
        easy_->clear();
        Type(easy_, typed);
        QString pressed;
        for (const auto& args : presses) pressed += args.at(0).value<QChar>();
        QTEST(easy_->text(), "text");
        QTEST(pressed, "keyPresses");
        // A refused character is dropped before it gets into the text, so typing it brings no
        // warning. A paste puts the whole text in first and is corrected with a box.
        QVERIFY(boxes_.shown.isEmpty());
    }

    void paste_data() {
        QTest::addColumn<bool>("hex");
        QTest::addColumn<QString>("clip");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("boxes");
        const QString cut = Q(tarvis::kCutWarningText);
        QTest::newRow("spaces removed") << false << " 1 2 3 "
                                        << "123" << QStringList{};
        QTest::newRow("line break removed") << false << "12\n"
                                            << "12" << QStringList{};
        // The text is cut at the first foreign character and the rest goes with it: the 4 behind
        // the A is lost although it is a digit.
        QTest::newRow("letter in decimal cuts") << false << "12A4"
                                                << "12" << QStringList{cut};
        QTest::newRow("leading letter empties") << true << "x12"
                                                << "" << QStringList{cut};
        // Hex 80000000 is 2147483648, one more than an int holds, so the field warns and takes
        // INT_MAX.
        QTest::newRow("hex overflow") << true << "80000000"
                                      << "7FFFFFFF" << QStringList{Q(tarvis::kIntegerWarningText)};
        // Two corrections in one paste: the z is cut off first, then the nine digits left prove
        // too long for 32 bits. The boxes come in that order.
        QTest::newRow("cut and conversion failure")
            << true << "123456789z"
            << "7FFFFFFF" << QStringList{cut, Q(tarvis::kConversionErrorText)};
    }
    void paste() {
        QFETCH(bool, hex);
        QFETCH(QString, clip);
        QFETCH(QStringList, boxes);
        Configure(easy_, INT_MAX, 7, 0, hex);
        easy_->setFocus();
        // With the old 7 selected, the paste replaces it and the clipboard text becomes the whole
        // text of the field.
        easy_->selectAll();
        QApplication::clipboard()->setText(clip);
        QTest::keyClick(easy_, Qt::Key_V, Qt::ControlModifier);
        QTEST(easy_->text(), "text");
        // Comparing the lists checks the order of the boxes as well as their number; an empty list
        // means that no box may appear.
        QCOMPARE(boxes_.texts(), boxes);
        // Each box came up while the field still held the uncorrected text.
        for (const QString& shownWith : boxes_.fieldTextAtBox) QCOMPARE(shownWith, clip);
    }

    void copyStillWorks() {
        Configure(easy_, 255, 0xAB, 0, true);
        easy_->setFocus();
        easy_->selectAll();
        // Without this, text left on the clipboard by something else could stand in for a copy
        // that did not happen.
        QApplication::clipboard()->clear();
        QTest::keyClick(easy_, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QString("AB"));
    }

    // However the focus arrives, the whole text is selected and a typed digit
    // replaces the value.
    void selectAllOnFocus_data() {
        QTest::addColumn<QString>("arrival");
        QTest::newRow("mouse click") << "click";
        QTest::newRow("tab") << "tab";
        QTest::newRow("back tab") << "backtab";
        QTest::newRow("given by the program") << "program";
        QTest::newRow("back from another window") << "window";
    }
    void selectAllOnFocus() {
        QFETCH(QString, arrival);
        Configure(easy_, INT_MAX, 0, 0, false);
        if (arrival == "backtab") {
            spin_->setFocus();
            QTest::keyClick(spin_, Qt::Key_Backtab);
        } else if (arrival == "window") {
            easy_->setFocus();
            // Undoes the selection made by the first arrival. The check at the end can then pass
            // only if coming back selects the text anew.
            easy_->deselect();
            easy_->setCursorPosition(1);
            SnoopBoxes::TakeFocusAway();
            QVERIFY(!easy_->hasFocus());
            window_->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(window_.get()));
        } else {
            QVERIFY(other_->hasFocus());
            if (arrival == "click")
                QTest::mouseClick(easy_, Qt::LeftButton, {}, QPoint(5, easy_->height() / 2));
            else if (arrival == "tab")
                QTest::keyClick(other_, Qt::Key_Tab);
            else
                easy_->setFocus();
        }
        QVERIFY(easy_->hasFocus());
        // The selection is checked by itself because the digit alone proves little: a 7 typed
        // behind an unselected 0 gives 07, which also ends as 7.
        QCOMPARE(easy_->selectedText(), QString("0"));
        QTest::keyClick(easy_, '7');
        QCOMPARE(easy_->text(), QString("7"));
        QCOMPARE(easy_->Value(), 7);
    }

    // Only the focusing press keeps the selection; the next one places the caret.
    void secondClickPlacesCaret() {
        // Both clicks hit the same point, 5 pixels in at half height, so the two results differ
        // only because the field already has the focus at the second.
        Configure(easy_, INT_MAX, 1234, 0, false);
        QTest::mouseClick(easy_, Qt::LeftButton, {}, QPoint(5, easy_->height() / 2));
        QCOMPARE(easy_->selectedText(), QString("1234"));
        QTest::mouseClick(easy_, Qt::LeftButton, {}, QPoint(5, easy_->height() / 2));
        QVERIFY(!easy_->hasSelectedText());
    }

    // Back from its own correction box the field keeps the caret where the
    // correction put it, so the user types on after the kept digits.
    void correctionBoxKeepsCaret() {
        Configure(easy_, INT_MAX, 7, 0, false);
        easy_->setFocus();
        easy_->selectAll();
        // From here a box is a real window, so the field loses the focus in the middle of its own
        // correction.
        boxes_.takesFocus = true;
        QApplication::clipboard()->setText(QStringLiteral("12A4"));
        QTest::keyClick(easy_, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(boxes_.texts(), QStringList{Q(tarvis::kCutWarningText)});
        // Makes sure that the focus really was lost; otherwise the checks after the return would
        // prove nothing.
        QVERIFY(!easy_->hasFocus());
        window_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
        QVERIFY(easy_->hasFocus());
        QCOMPARE(easy_->text(), QString("12"));
        QVERIFY(!easy_->hasSelectedText());
        QCOMPARE(easy_->cursorPosition(), 2);
        // The caret stands behind 12, so the digit makes 123. Had the return selected the text,
        // the 3 would have replaced it.
        QTest::keyClick(easy_, '3');
        QCOMPARE(easy_->text(), QString("123"));

        // The next time the focus leaves and comes back, the text is selected again.
        SnoopBoxes::TakeFocusAway();
        window_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
        QCOMPARE(easy_->selectedText(), QString("123"));
    }

    // keyTyped is not limited to characters that can go into the number: Return comes through as a
    // carriage return, exactly once.
    void enterRaisesKeyPress() {
        QSignalSpy presses(easy_, &HexEdit::keyTyped);
        easy_->setFocus();
        QTest::keyClick(easy_, Qt::Key_Return);
        QCOMPARE(presses.size(), 1);
        QCOMPARE(presses.at(0).at(0).value<QChar>(), QChar('\r'));
    }

    // A listener that reads Value lifts a typed number to the lower limit at once.
    void changeListenerReadingValue() {
        Configure(easy_, 256, 4, 1, false);
        QStringList seen;
        // Value can write the corrected text and so raise changed again while this listener still
        // runs. The nesting ends because the next read finds the number within its limits.
        connect(easy_, &HexEdit::changed, this, [&] {
            easy_->Value();
            seen << easy_->text();
        });
        easy_->setFocus();
        easy_->selectAll();
        QTest::keyClick(easy_, '0');
        QCOMPARE(easy_->text(), QString("1"));
        QVERIFY(!seen.isEmpty());
        // An empty text here would mean that the correction from 0 to 1 passed through an emptied
        // field in view of the listeners.
        for (const QString& s : seen) QVERIFY(!s.isEmpty());
    }

    void emptiedFieldRaisesNoChange() {
        Configure(easy_, 256, 4, 3, false);
        QSignalSpy changes(easy_, &HexEdit::changed);
        easy_->setFocus();
        easy_->selectAll();
        QTest::keyClick(easy_, Qt::Key_Backspace);
        QCOMPARE(easy_->text(), QString());
        // Counted before Value is called, since that read writes the minimum 3 into the empty
        // field.
        QCOMPARE(changes.size(), 0);
        QCOMPARE(easy_->Value(), 3);
        QCOMPARE(easy_->text(), QString("3"));
    }

    // The caret picks the digit to step: in 1234 a caret at 2 stands before the 3, so Up adds 10
    // and gives 1244. A caretAfter of -1 means that the position is not checked.
    void arrowKeys_data() {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("caret");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("caretAfter");
        QTest::newRow("up before the 3") << 1234 << 2 << int(Qt::Key_Up) << "1244" << 2;
        QTest::newRow("up at end") << 1234 << 4 << int(Qt::Key_Up) << "1235" << 4;
        QTest::newRow("down borrows") << 1200 << 2 << int(Qt::Key_Down) << "1190" << 2;
        // The first digit counts thousands; 9990 + 1000 is past the limit and stops at 9999.
        QTest::newRow("up to maximum") << 9990 << 0 << int(Qt::Key_Up) << "9999" << 0;
        // 12 - 10 would be 2, which is below the minimum of 5.
        QTest::newRow("down to minimum") << 12 << 0 << int(Qt::Key_Down) << "5" << 0;
        QTest::newRow("page up") << 25 << 0 << int(Qt::Key_PageUp) << "9999" << -1;
        QTest::newRow("page down") << 25 << 0 << int(Qt::Key_PageDown) << "5" << -1;
    }
    void arrowKeys() {
        QFETCH(int, value);
        QFETCH(int, caret);
        QFETCH(int, key);
        QFETCH(int, caretAfter);
        Configure(spin_, 9999, value, 5, false);
        spin_->setFocus();
        // Set after the focus, because getting the focus selects the text and would undo an
        // earlier position.
        spin_->setCursorPosition(caret);
        QTest::keyClick(spin_, Qt::Key(key));
        QTEST(spin_->text(), "text");
        if (caretAfter >= 0) QCOMPARE(spin_->cursorPosition(), caretAfter);
    }

    void spinArrows_data() {
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("up");
        QTest::addColumn<QString>("text");
        QTest::newRow("up") << 0x10 << true << "11";
        QTest::newRow("down") << 0x10 << false << "F";
        QTest::newRow("up at maximum") << 0xFF << true << "FF";
        QTest::newRow("down at minimum") << 2 << false << "2";
    }
    void spinArrows() {
        QFETCH(int, value);
        QFETCH(bool, up);
        Configure(spin_, 255, value, 2, true);
        // With the caret here the Up key would step the sixteens and make 20 of hex 10. The arrow
        // buttons step by one wherever the caret is, so 11 is expected.
        spin_->setCursorPosition(0);
        QAbstractButton* arrow = ArrowAt(up ? UpArrowPoint() : DownArrowPoint());
        QVERIFY(arrow);
        QTest::mouseClick(arrow, Qt::LeftButton);
        QTEST(spin_->text(), "text");
        // init gave the focus to other_, so the click on the arrow must have brought it to the
        // field.
        QVERIFY(spin_->hasFocus());
    }

    void spinArrowRepeats() {
        Configure(spin_, 255, 0, 0, true);
        QAbstractButton* arrow = ArrowAt(UpArrowPoint());
        QVERIFY(arrow);
        // One step after 400 ms held, then one every 100 ms.
        QVERIFY(arrow->autoRepeat());
        QCOMPARE(arrow->autoRepeatDelay(), 400);
        QCOMPARE(arrow->autoRepeatInterval(), 100);
        // Held, it steps again and again; a coarse timer fires at most 5 %
        // early, so the steps never run ahead of the time held by more (a
        // loaded machine may make them fewer).
        QElapsedTimer held;
        QTest::mousePress(arrow, Qt::LeftButton);
        held.start();
        QTRY_VERIFY_WITH_TIMEOUT(spin_->Value() >= 3, 30000);
        const qint64 t = held.elapsed();
        const int steps = spin_->Value();
        QTest::mouseRelease(arrow, Qt::LeftButton);
        QVERIFY2(t >= 0.95 * (400 + 100 * (steps - 1)),
                 qPrintable(QString("%1 steps after %2 ms").arg(steps).arg(t)));
    }

    void spinLayout() {
        // Three pixels are far too few, so the field must take its minimum height. With h and s
        // both 16 that is 16 + 4 + 4 + 2 = 26.
        spin_->resize(80, 3);
        const int h = QFontMetrics(spin_->font()).height();
        const int s = QFontMetrics(QApplication::font()).height();
        QCOMPARE(spin_->height(), h + qMin(h, s) / 4 + 4 + 2);

        spin_->resize(80, 40);
        QCOMPARE(spin_->height(), 40);
        QCOMPARE(spin_->textMargins().right(), 17);
        // Both arrows sit in the strip the text keeps clear of, at the right edge.
        for (QPoint p : {UpArrowPoint(), DownArrowPoint()}) {
            QAbstractButton* arrow = ArrowAt(p);
            QVERIFY(arrow);
            const QRect r(arrow->mapTo(spin_, QPoint(0, 0)), arrow->size());
            // The strip is 17 pixels wide; 4 more are allowed as leeway for the left edge of the
            // button.
            QVERIFY(r.left() >= spin_->width() - 17 - 4);
            QVERIFY(r.right() < spin_->width());
        }
        QVERIFY(ArrowAt(UpArrowPoint()) != ArrowAt(DownArrowPoint()));

        // A larger font raises the minimum, and the field follows.
        QFont big = spin_->font();
        big.setPointSize(big.pointSize() * 4);
        spin_->setFont(big);
        // A lower bound: the quarter of the font height in the formula above is left out, and the
        // fixed 4 + 2 remain.
        QVERIFY(spin_->height() >= QFontMetrics(big).height() + 6);
    }

    // A window lays its fields out before it first shows them; a field placed
    // lower than its minimum must still end with its arrows at the right edge.
    void grownBeforeFirstShowPlacesArrows() {
        QWidget window;
        auto* field = new HexSpinBox(boxes_, &window);
        // Set while the window is still hidden. The field grows from 3 pixels to its minimum, and
        // its arrows have to follow that growth.
        field->setGeometry(0, 0, 39, 3);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(field->height() > 3);
        auto* arrow =
            qobject_cast<QAbstractButton*>(field->childAt(QPoint(field->width() - 9, field->height() / 4)));
        QVERIFY(arrow);
        QVERIFY(arrow->mapTo(field, QPoint(0, 0)).x() >= field->width() - 17 - 4);
    }
};

// The generated main creates a QApplication, which widgets, clipboard and fonts need. The include
// below brings in the meta-object code for the Q_OBJECT class defined in this source file.
QTEST_MAIN(HexEditTest)
#include "hex_edit_test.moc"
