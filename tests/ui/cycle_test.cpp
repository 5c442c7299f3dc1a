// The corrupt-and-classify cycle driven through the real windows, with the
// seams answered by fakes and the verdict given by a real click.
// lib
#include "app_fixture.h"
#include "map_text.h"
#include "core/study_file.h"
#include "sectionmap/section_map.h"
#include "ui/color_button.h"
#include "ui/main_window.h"
#include "ui/question_dialog.h"
#include "ui/spin_hex.h"
// Qt
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
// Std
#include <functional>
#include <memory>
#include <vector>

using namespace tarvis;
using namespace tarvis::ui;
using namespace tarvis::ui::testing;

namespace {

// The first and last index in the range fields, "first-last" in decimal.
QString RangeOf(TForm1& f) {
    // Value() is a number, so the text is decimal even while the fields show hex: 0x10 and 0x1F
    // give "16-31".
    return QStringLiteral("%1-%2").arg(f.EasyHex11->Value()).arg(f.EasyHex12->Value());
}

// The application's windows with the question dialog, the main window shown.
struct Rig : App {
    // The dialog has to exist before AnswerDialog runs, which takes form2 both as the timer's
    // context and as the owner of the button to click. Activating the window lets the focus checks
    // see real focus.
    Rig() {
        AddQuestionDialog();
        form1.show();
        form1.activateWindow();
    }
    // While the dialog is up: run check, then click the verdict button.
    void AnswerDialog(int code, std::function<void()> check = {}) {
        // Call this before starting a cycle: the cycle does not return until the dialog closes, so
        // the answer must already be queued. The zero timer fires on the next pass of an event
        // loop, which is the dialog's own if nothing processes events in between. The lambda holds
        // check by copy because AnswerDialog has returned by then; locals that check refers to
        // must live until the cycle ends.
        QTimer::singleShot(0, form2.get(), [this, code, check] {
            if (check) check();
            QTest::mouseClick(form2->ColorButton(code), Qt::LeftButton);
        });
    }
};

}  // namespace

// Qt Test calls init() before each test function and each data row, so they all start from the
// same 64-byte file. Each test also builds its own Rig, which keeps windows, map and queued
// answers from carrying over.
class CycleTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString path;
    // The bytes init() wrote, compared with the file later to tell whether a cycle changed or
    // restored it.
    QByteArray original;

private slots:
    void init() {
        path = dir.filePath(QStringLiteral("cart image.nes"));
        original.resize(64);
        // Byte i holds the value i, so an offset is also the value found there: index 0x14 holds
        // 0x14. A range of indexes thus shows at once which bytes the value filter 10..EF lets
        // through.
        for (int i = 0; i < 64; ++i) original[i] = char(i);
        QFile f(path);
        // Truncate matters because an earlier test may have left a longer file, such as the 12388
        // bytes of autoAdvanceAndNoChangeVerdict. Leaving init() destroys f, which flushes and
        // closes the file before a test opens it.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(original);
    }

    void wholeCycleWithStartSettings() {
        Rig app;
        app.Open(path);
        app.form1.EasyHex11->SetValue(0x10);
        app.form1.EasyHex12->SetValue(0x1F);

        QByteArray duringDialog;
        QString memo2, reminder;
        // With restore on, the corrupted bytes are in the file just while the dialog is up, so
        // they are copied from inside the check. The click that follows gives verdict 1.
        app.AnswerDialog(1, [&] {
            duringDialog = ReadAll(path);
            memo2 = app.form2->Memo2->toPlainText();
            reminder = app.form2->lb4->text();
        });
        // Returns after the whole cycle, dialog included, so the checks below see its final state.
        QTest::mouseClick(app.form1.btnCorrupt, Qt::LeftButton);

        // Every fourth byte from 0x10, values 10..EF, increased by 1.
        QByteArray corrupted = original;
        // The step counts from the first index: 0x10, 0x14, 0x18, 0x1C, and the next, 0x20, is
        // past 0x1F. All four values lie inside 10..EF, so the filter skips none of them; 0x10
        // becomes 0x11.
        for (int i : {0x10, 0x14, 0x18, 0x1C}) corrupted[i] = char(i + 1);
        QCOMPARE(duringDialog, corrupted);
        // The upper row has the original bytes and the lower one the corrupted bytes. Bars set the
        // range off from two bytes before it and eight after it.
        QCOMPARE(memo2, QStringLiteral(
                            "0E 0F|10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F|20 21 22 23 24 25 26 27\n"
                            "0E 0F|11 11 12 13 15 15 16 17 19 19 1A 1B 1D 1D 1E 1F|20 21 22 23 24 25 26 27"));
        QVERIFY(reminder.endsWith(QStringLiteral("Сейчас это от $10 до $EF.)")));

        QCOMPARE(ReadAll(path), original);
        // A map entry is start:verdict and reaches up to the next entry; the 77 at the file's
        // size, 64, closes the map. The range 0x10..0x1F is 16..31, so verdict 1 starts at 16 and
        // the unmarked rest at 32.
        QCOMPARE(MapText(app.map.Diagram), QStringLiteral("0:0 16:1 32:0 64:77"));
        // Sections count from 0: 0..15 is section 0 and the range just judged is section 1.
        QCOMPARE(app.map.CurrentSection, 1);
        QCOMPARE(app.form1.lbReport->text(),
                 QStringLiteral(
                     "Изменён участок\nc 10 h   по 1F h\nтолько каждый 4-ый байт\n(участок восстановлен)"));
        // Both rows are equal, unlike those of Memo2, because the file holds its original bytes
        // again.
        QCOMPARE(app.form1.Memo1->toPlainText(),
                 QStringLiteral(
                     "0E 0F|10 11 12 13 14 15 16 17 18 19 1A 1B\n0E 0F|10 11 12 13 14 15 16 17 18 19 1A 1B"));
        // Without cbAuto the focus goes to the first index, ready for a new range;
        // autoAdvanceAndNoChangeVerdict shows the other case.
        QCOMPARE(app.form1.focusWidget(), static_cast<QWidget*>(app.form1.EasyHex11));
        QVERIFY(app.boxes.shown.isEmpty());
    }

    void withoutRestoreInDecimalAndWholeBytes() {
        Rig app;
        app.Open(path);
        // Switches the fields to decimal, which is why the report below reads "16 d" and "31 d".
        app.form1.nHexDecClick();
        app.form1.cbRestore->setChecked(false);
        app.form1.cbInterval->setChecked(false);
        app.form1.rb33->setChecked(true);  // constant 0
        app.form1.EasyHex11->SetValue(16);
        app.form1.EasyHex12->SetValue(31);
        app.AnswerDialog(3);
        app.form1.btnCorruptClick();

        // With the step off, all 16 bytes of the range are replaced, not one in four.
        QByteArray expected = original;
        for (int i = 16; i <= 31; ++i) expected[i] = 0;  // all in 10..EF
        QCOMPARE(ReadAll(path), expected);
        QCOMPARE(app.form1.lbReport->text(),
                 QStringLiteral(
                     "Изменён участок\nc 16 d   по 31 d\nобработка сплошная\n(участок не восстановлен)"));
        QCOMPARE(app.form2->lb4->text(), QString());
        // With no restore the file still differs from its original after the cycle, and the study
        // has to know it.
        QVERIFY(app.study.IsFileChanged());
    }

    void autoAdvanceAndNoChangeVerdict() {
        Rig app;
        QByteArray big(3 * 4096 + 100, 'x');
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(big);
        // Closed by hand because f lives until the end of the test, and bytes still in its buffer
        // would be missing from the file that Open reads.
        f.close();
        app.Open(path);
        // The start range 0..4096 is inclusive, so it covers 4097 bytes, one more than the ranges
        // that follow.
        QCOMPARE(app.form1.EasyHex12->Value(), 4096);
        app.form1.cbAuto->setChecked(true);

        app.AnswerDialog(0);
        app.form1.btnCorruptClick();
        // "No change" keeps the map, but the range is restored, reported and advanced.
        QCOMPARE(MapText(app.map.Diagram), QStringLiteral("0:0 %1:77").arg(big.size()));
        QCOMPARE(ReadAll(path), big);
        QVERIFY(app.form1.lbReport->text().startsWith(QStringLiteral("Изменён участок\nc 0 h   по 1000 h")));
        // The next range starts one past the old last index, 4096 + 1 = 4097, and is 4096 bytes
        // long, so it ends at 4097 + 4096 - 1 = 8192.
        QCOMPARE(app.form1.EasyHex11->Value(), 4097);
        QCOMPARE(app.form1.EasyHex12->Value(), 8192);
        QCOMPARE(app.form1.focusWidget(), static_cast<QWidget*>(app.form1.btnCorrupt));

        // The focus left on the button lets Enter start the next cycle at once.
        app.AnswerDialog(2);
        QTest::keyClick(app.form1.btnCorrupt, Qt::Key_Return);
        // Verdict 2 covers 4097..8192, so the unmarked part resumes at 8193. The first range left
        // no entry of its own, as its verdict 0 is the same as that of the section around it.
        QCOMPARE(MapText(app.map.Diagram), QStringLiteral("0:0 4097:2 8193:0 %1:77").arg(big.size()));
        QCOMPARE(app.form1.EasyHex11->Value(), 8193);
        QCOMPARE(app.form1.EasyHex12->Value(), 12288);
    }

    void enterInRangeFieldsRunsTheCycle_data() {
        QTest::addColumn<QString>("field");
        // The names are looked up in the list inside the test, so a new row needs its name there
        // and its field at the same place in the array.
        QTest::newRow("EasyHex11") << "EasyHex11";
        QTest::newRow("EasyHex12") << "EasyHex12";
        QTest::newRow("EasyHex14") << "EasyHex14";
        QTest::newRow("EasyHexInterval") << "EasyHexInterval";
    }
    void enterInRangeFieldsRunsTheCycle() {
        QFETCH(QString, field);
        Rig app;
        TEasyHex* fields[] = {app.form1.EasyHex11, app.form1.EasyHex12, app.form1.EasyHex14,
                              app.form1.EasyHexInterval};
        const QStringList names{"EasyHex11", "EasyHex12", "EasyHex14", "EasyHexInterval"};
        // The two lists must keep the same order, since the position of the name picks the field.
        TEasyHex* target = fields[names.indexOf(field)];
        // Before a file is open Enter does nothing.
        QTest::keyClick(target, Qt::Key_Return);
        // No answer is queued for this first key press, so a dialog opening here would hold the
        // test up. The map has no sections until a file is opened.
        QVERIFY(app.map.Diagram.empty());

        app.Open(path);
        // The first index is 0 after opening, so the range is 0..7 and verdict 4 ends where 8:0
        // begins.
        app.form1.EasyHex12->SetValue(7);
        app.AnswerDialog(4);
        QTest::keyClick(target, Qt::Key_Return);
        QCOMPARE(MapText(app.map.Diagram), QStringLiteral("0:4 8:0 64:77"));
    }

    // After a cycle the first index is ready to be typed over, whether the
    // cycle was started from the field itself or from the button.
    void focusAfterCycleSelectsFirstIndex_data() {
        QTest::addColumn<bool>("byEnter");
        QTest::newRow("Enter in the first index") << true;
        QTest::newRow("button click") << false;
    }
    void focusAfterCycleSelectsFirstIndex() {
        QFETCH(bool, byEnter);
        Rig app;
        app.Open(path);
        app.form1.EasyHex11->SetValue(0x10);
        app.form1.EasyHex12->SetValue(0x1F);
        app.AnswerDialog(1);
        if (byEnter) {
            app.form1.EasyHex11->setFocus();
            // Clears any selection that taking the focus made, so the one found after the cycle
            // must come from the cycle itself.
            app.form1.EasyHex11->deselect();
            QTest::keyClick(app.form1.EasyHex11, Qt::Key_Return);
        } else {
            QTest::mouseClick(app.form1.btnCorrupt, Qt::LeftButton);
        }
        QCOMPARE(MapText(app.map.Diagram), QStringLiteral("0:0 16:1 32:0 64:77"));
        // The focus may come back to the field a little after the dialog closes, when the window
        // is active again, so this waits instead of checking once.
        QTRY_VERIFY(app.form1.EasyHex11->hasFocus());
        QCOMPARE(app.form1.EasyHex11->selectedText(), QStringLiteral("10"));
        // The typed digit replaces the selected "10"; without the selection it would be added to
        // it.
        QTest::keyClick(app.form1.EasyHex11, '7');
        QCOMPARE(app.form1.EasyHex11->text(), QStringLiteral("7"));
    }

    // The setup word picks the settings that provoke the refusal, and message is the full text of
    // the one box expected.
    void refusalsWriteNothing_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("message");
        QTest::newRow("bounds")
            << "bounds"
            << "Границы изменяемого участка выставлены некорректно. Пожалуйста, поправьте.";
        QTest::newRow("value range")
            << "values"
            << "Диапазон обрабатываемых значений байт выставлен некорректно. Пожалуйста, поправьте.";
        QTest::newRow("single value step")
            << "single"
            << "Вследствие особенностей, действующих в данном коррупторе при операциях увеличения/уменьшение "
               "значений байт, данная комбинация переключателей содержимое файла никак не изменит. "
               "Рекомендую использовать замену на константу.";
        QTest::newRow("sequence with step")
            << "seqstep"
            << "Если установлен флажок напротив пункта 'Работать только с каждым xx-ым байтом', замена на "
               "последовательность становится невозможной.";
        QTest::newRow("sequence with filter")
            << "seqfilter"
            << "Замена на последовательность возможна, только если обработке подлежат байты любых значений "
               "(т.е. от $0 до $FF)";
    }
    void refusalsWriteNothing() {
        QFETCH(QString, setup);
        QFETCH(QString, message);
        Rig app;
        app.Open(path);
        auto* w = &app.form1;
        w->EasyHex12->SetValue(0x20);
        // First index 0x21 against last index 0x20: the bounds are crossed by one.
        if (setup == "bounds") w->EasyHex11->SetValue(0x21);
        // The values start at 0x10, so an upper end of 0x0F leaves an empty range.
        if (setup == "values") w->SpinHex22->SetValue(0x0F);
        if (setup == "single") w->rb23->setChecked(true);
        // Both rows ask for a sequence while the filter is still 10..EF. With the step left on,
        // the step is what gets reported, so seqfilter has to turn it off for the filter's message
        // to appear.
        if (setup == "seqstep" || setup == "seqfilter") w->rb34->setChecked(true);
        if (setup == "seqfilter") w->cbInterval->setChecked(false);
        bool dialogShown = false;
        // Guards against a hang: if the dialog does open, the timer notes it and closes it, and
        // the test fails at the check below instead of waiting for ever.
        QTimer::singleShot(0, app.form2.get(), [&] {
            if (app.form2->isVisible()) {
                dialogShown = true;
                app.form2->reject();
            }
        });
        w->btnCorruptClick();
        // With no dialog there was no event loop to run the timer, so it runs here, while
        // dialogShown, which it holds by reference, still exists.
        QCoreApplication::processEvents();
        QVERIFY(!dialogShown);
        QCOMPARE(app.boxes.texts(), QStringList{message});
        QCOMPARE(app.boxes.shown.first().kind, BoxKind::Warning);
        QCOMPARE(ReadAll(path), original);
        // A refused cycle gives no verdict: the whole file is still one unmarked section.
        QCOMPARE(MapText(app.map.Diagram), QStringLiteral("0:0 64:77"));
    }

    void writeFailureShowsNoDialog() {
        Rig app;
        app.Open(path);
        QVERIFY(QFile::remove(path));
        // A folder cannot be opened for writing as a file whatever the user's permissions, so the
        // failure is certain. The study was opened before the swap, which puts the error in the
        // cycle and not in Open.
        QVERIFY(QDir().mkdir(path));  // a folder in the file's place
        bool dialogShown = false;
        QTimer::singleShot(0, app.form2.get(), [&] {
            if (app.form2->isVisible()) {
                dialogShown = true;
                app.form2->reject();
            }
        });
        app.form1.btnCorruptClick();
        QCoreApplication::processEvents();
        QVERIFY(!dialogShown);
        QCOMPARE(app.boxes.shown.size(), 1);
        QCOMPARE(app.boxes.shown.first().kind, BoxKind::ApplicationError);
        QVERIFY(app.boxes.shown.first().text.endsWith(QLatin1Char('.')));
        QCOMPARE(MapText(app.map.Diagram), QStringLiteral("0:0 64:77"));
        // Frees the name, so that init() can create the file there for the next test.
        QDir().rmdir(path);
    }

    void restoreFailureKeepsVerdictAndReport() {
        Rig app;
        app.Open(path);
        // Taken after opening, as the failed restore must leave this text in place.
        const QString before = app.form1.lbReport->text();
        app.form1.EasyHex12->SetValue(0x1F);
        // The file vanishes while the dialog is open.
        app.AnswerDialog(1, [&] { QFile::remove(path); });
        app.form1.btnCorruptClick();
        // The verdict is kept although the restore failed: 0..0x1F is 0..31, so verdict 1 ends at
        // 32.
        QCOMPARE(MapText(app.map.Diagram), QStringLiteral("0:1 32:0 64:77"));
        QCOMPARE(app.form1.lbReport->text(), before);
        QCOMPARE(app.boxes.texts(), QStringList{QStringLiteral("File not found.")});
        QCOMPARE(app.boxes.shown.first().kind, BoxKind::ApplicationError);
        QVERIFY(!QFile::exists(path));  // nothing recreated it behind the user's back
    }

    // A 100-byte file whose map has the section 20..49 (14..31 h) highlighted.
    void OpenWithSection(Rig& app) {
        // Qt Test runs slots without parameters as tests; the Rig parameter keeps this helper and
        // Split from being run, though they stand among the slots.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray(100, 'x'));
        f.close();
        app.Open(path);
        // Both ends are inclusive, so 20..49 is 30 bytes and the unmarked rest starts at 50.
        app.map.MergeVerdict(20, 49, 3);
        QCOMPARE(MapText(app.map.Diagram), QStringLiteral("0:0 20:3 50:0 100:77"));
        QCOMPARE(app.map.CurrentSection, 1);
    }
    // Ctrl+D from the last-index field, answered with pieces.
    void Split(Rig& app, int pieces) {
        // Ctrl+D is sent to a field of the window, and keyboard shortcuts need that window to be
        // active.
        QVERIFY(QTest::qWaitForWindowActive(&app.form1));
        app.form1.EasyHex12->setFocus();
        // Queued before the key press, because the number is asked for while keyClick is still
        // running.
        app.boxes.numberAnswers.push_back(pieces);
        QTest::keyClick(app.form1.EasyHex12, Qt::Key_D, Qt::ControlModifier);
        QCOMPARE(app.boxes.numberRequests.size(), 1);
    }

    void splitWalksThePieces_data() {
        QTest::addColumn<int>("pieces");
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("walk");
        // The section has 30 bytes and the step is 30 / pieces rounded up. 3 pieces give 10; 4
        // give 7.5, so 8, and the last piece 44..49 keeps the 6 bytes left; 64 give 1, so there
        // are 30 pieces and not 64.
        QTest::newRow("even") << 3 << 10 << "20-29 30-39 40-49";
        QTest::newRow("rounded up") << 4 << 8 << "20-27 28-35 36-43 44-49";
        QTest::newRow("more pieces than bytes") << 64 << 1 << "";
    }
    void splitWalksThePieces() {
        QFETCH(int, pieces);
        QFETCH(int, step);
        QFETCH(QString, walk);
        Rig app;
        OpenWithSection(app);
        Split(app, pieces);
        const auto& asked = app.boxes.numberRequests[0];
        QCOMPARE(asked.title, QStringLiteral("Разбить участок на части"));
        QCOMPARE(asked.text,
                 QStringLiteral("На сколько частей разбить участок с 14 h по 31 h?\r(от 2 до 4096)"));
        QCOMPARE(asked.value, 16);
        QCOMPARE(asked.min, 2);
        QCOMPARE(asked.max, 4096);
        QCOMPARE(app.form1.EasyHex14->Value(), step);
        QStringList visited{RangeOf(app.form1)};
        // Clicks until the box at the section's end appears. The click that brings the box adds no
        // range, and the limit of 100 ends the loop if the box does not come.
        while (app.boxes.shown.isEmpty() && visited.size() < 100) {
            QTest::mouseClick(app.form1.btnNext, Qt::LeftButton);
            if (app.boxes.shown.isEmpty()) visited << RangeOf(app.form1);
        }
        if (walk.isEmpty())  // one byte a piece
            for (int i = 20; i <= 49; ++i) walk += QStringLiteral("%1%2-%2").arg(i == 20 ? "" : " ").arg(i);
        QCOMPARE(visited.join(QLatin1Char(' ')), walk);
        // Past the last piece the range stays, and a box says why.
        QCOMPARE(app.boxes.shown.size(), 1);
        QCOMPARE(app.boxes.shown[0].kind, BoxKind::Information);
        QCOMPARE(app.boxes.shown[0].text, QStringLiteral("Все части участка с 14 h по 31 h пройдены."));
        QCOMPARE(RangeOf(app.form1), visited.last());
        // Backwards the walk stops at the first piece.
        for (int i = 0; i < visited.size() + 2; ++i) QTest::mouseClick(app.form1.btnPrevious, Qt::LeftButton);
        // Two more clicks than there are ranges: for three pieces, two of the five go back to
        // 20-29 and the other three must change nothing. No box is shown at this end.
        QCOMPARE(RangeOf(app.form1), visited.first());
        QCOMPARE(app.boxes.shown.size(), 1);
    }

    // The automatic advance after each verdict walks the pieces and stops
    // at the section's end; the next cycle stays on the last piece.
    void autoAdvanceStaysInsideTheSplitSection() {
        Rig app;
        OpenWithSection(app);
        app.form1.cbAuto->setChecked(true);
        app.form1.ShowHex = true;
        Split(app, 3);
        // Verdicts 1, 2 and 3 go to 20-29, 30-39 and 40-49. The range then stays on 40-49, so the
        // fourth cycle replaces the 3 there with 4. Cycles three and four both try to go past the
        // end, hence two boxes.
        for (int cycle = 0; cycle < 4; ++cycle) {
            app.AnswerDialog(cycle + 1);
            app.form1.btnCorruptClick();
        }
        QCOMPARE(MapText(app.map.Diagram), QStringLiteral("0:0 20:1 30:2 40:4 50:0 100:77"));
        QCOMPARE(RangeOf(app.form1), QStringLiteral("40-49"));
        QCOMPARE(app.boxes.texts(),
                 QStringList(2, QStringLiteral("Все части участка с 14 h по 31 h пройдены.")));
    }

    void limitEnds_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("afterNext");  // empty: the box that the section is done
        // The same last piece typed by hand: the file's rule again.
        QTest::newRow("first and last typed") << "typed"
                                              << "50-59";
        // The copied section is 50..99. The next range would start at 100, the file's size, so
        // both ends stop at the last byte, 99.
        QTest::newRow("bounds of another section copied") << "copied"
                                                          << "99-99";
        QTest::newRow("number base switched") << "base"
                                              << "";
        QTest::newRow("step typed") << "step"
                                    << "";
        QTest::newRow("another file opened") << "opened"
                                             << "50-59";
    }
    void limitEnds() {
        QFETCH(QString, how);
        QFETCH(QString, afterNext);
        Rig app;
        OpenWithSection(app);
        Split(app, 3);
        QTest::mouseClick(app.form1.btnNext, Qt::LeftButton);
        QTest::mouseClick(app.form1.btnNext, Qt::LeftButton);
        QCOMPARE(RangeOf(app.form1), QStringLiteral("40-49"));
        // Sends real key presses, as a user would, where SetValue would set the number directly.
        // Selecting the old text first makes the new text replace it.
        const auto type = [](TEasyHex* field, const QString& text) {
            field->setFocus();
            field->selectAll();
            QTest::keyClicks(field, text);
        };
        if (how == "typed") {
            // 28 h is 40 and 31 h is 49: the numbers do not change, so it is the typing itself
            // that ends the limit.
            type(app.form1.EasyHex11, QStringLiteral("28"));  // 40, as it was
            type(app.form1.EasyHex12, QStringLiteral("31"));
            QCOMPARE(RangeOf(app.form1), QStringLiteral("40-49"));
        } else if (how == "copied") {
            // Section 2 is 50..99, the unmarked part behind the split section.
            app.form1.SelectSection(2, false);
            app.form1.SelectSection(2, false);
            QCOMPARE(RangeOf(app.form1), QStringLiteral("50-99"));
        } else if (how == "base") {
            app.form1.nHexDecClick();
        } else if (how == "step") {
            type(app.form1.EasyHex14, QStringLiteral("5"));
        } else if (how == "opened") {
            app.Open(path);
            // The step and range of the last piece are put back after opening, so the click below
            // starts from 40-49 again and its result tells whether the limit is still there.
            app.form1.EasyHex14->SetValue(10);
            app.form1.EasyHex11->SetValue(40);
            app.form1.EasyHex12->SetValue(49);
        }
        QTest::mouseClick(app.form1.btnNext, Qt::LeftButton);
        // An empty afterNext means the limit still holds: the range stays and the box appears.
        // Otherwise the range moves on with no box.
        if (afterNext.isEmpty()) {
            QCOMPARE(app.boxes.shown.size(), 1);
            QCOMPARE(RangeOf(app.form1), QStringLiteral("40-49"));
        } else {
            QCOMPARE(app.boxes.texts(), QStringList());
            QCOMPARE(RangeOf(app.form1), afterNext);
        }
    }

    void splitCancelledChangesNothing() {
        Rig app;
        OpenWithSection(app);
        // Step and range differ from anything a split of 20..49 would set, so a change made
        // despite the cancel would show.
        app.form1.EasyHex14->SetValue(4);
        app.form1.EasyHex11->SetValue(3);
        app.form1.EasyHex12->SetValue(7);
        QVERIFY(QTest::qWaitForWindowActive(&app.form1));
        app.form1.EasyHex11->setFocus();
        QTest::keyClick(app.form1.EasyHex11, Qt::Key_D, Qt::ControlModifier);  // no answer: cancelled
        QCOMPARE(app.boxes.numberRequests.size(), 1);
        QCOMPARE(RangeOf(app.form1), QStringLiteral("3-7"));
        QCOMPARE(app.form1.EasyHex14->Value(), 4);
        QTest::mouseClick(app.form1.btnNext, Qt::LeftButton);
        // The old step still counts and no limit was set: from 7 the next range is 8 to 8 + 4 - 1
        // = 11.
        QCOMPARE(RangeOf(app.form1), QStringLiteral("8-11"));
    }

    void nextAndPreviousStopAtTheFileEdges() {
        Rig app;
        app.Open(path);  // 64 bytes: EasyHex14 = 63
        app.form1.EasyHex14->SetValue(10);
        app.form1.EasyHex11->SetValue(60);
        app.form1.EasyHex12->SetValue(63);
        // The next range would start at 64, past the last byte, so both ends stop at 63.
        QTest::mouseClick(app.form1.btnNext, Qt::LeftButton);
        QCOMPARE(app.form1.EasyHex11->Value(), 63);
        QCOMPARE(app.form1.EasyHex12->Value(), 63);
        app.form1.EasyHex11->SetValue(0);
        // Nothing lies before index 0, so both ends become 0.
        QTest::mouseClick(app.form1.btnPrevious, Qt::LeftButton);
        QCOMPARE(app.form1.EasyHex11->Value(), 0);
        QCOMPARE(app.form1.EasyHex12->Value(), 0);
        app.form1.EasyHex11->SetValue(30);
        app.form1.EasyHex12->SetValue(40);
        app.form1.btnPreviousClick();
        // Going back ends one before the old first index, 30 - 1 = 29, and takes the step's
        // length, not that of the old range: 29 - 10 + 1 = 20.
        QCOMPARE(app.form1.EasyHex12->Value(), 29);
        QCOMPARE(app.form1.EasyHex11->Value(), 20);
    }
};

QTEST_MAIN(CycleTest)
#include "cycle_test.moc"
