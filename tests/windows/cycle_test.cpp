// The corrupt-and-classify cycle driven through the real windows, with the
// seams answered by fakes and the verdict given by a real click.
// lib
#include "tests/windows/app_fixture.h"
#include "tests/support/map_text.h"
#include "core/study_file.h"
#include "sectionmap/section_map.h"
#include "ui/views/color_button.h"
#include "ui/windows/main_window.h"
#include "ui/windows/question_dialog.h"
#include "ui/views/hex_edit.h"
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
QString RangeOf(MainWindow& f) {
    // Takes the numeric values and not the field texts, so the result is decimal even while the
    // fields show hexadecimal.
    return QStringLiteral("%1-%2").arg(f.rangeFirst->Value()).arg(f.rangeLast->Value());
}

// The application's windows with the question dialog, the main window shown.
struct Rig : App {
    // The window is activated as well as shown because several tests look at the keyboard focus
    // after a cycle.
    Rig() {
        AddQuestionDialog();
        mainWindow.show();
        mainWindow.activateWindow();
    }
    // While the dialog is up: run check, then click the verdict button.
    void AnswerDialog(int code, const std::function<void()>& check = {}) {
        // Must be called before the cycle is started: the cycle does not return until the dialog
        // is closed, and the shot fires in the event loop that runs meanwhile. The code and the
        // check are captured by value because this method has returned long before then. Whatever
        // the check itself captures by reference has to live until the cycle is over.
        QTimer::singleShot(0, questionDialog.get(), [this, code, check] {
            // The check comes before the click, since the click gives the verdict and ends the
            // state to be looked at. An empty function means there is nothing to check.
            if (check) check();
            QTest::mouseClick(questionDialog->verdictButton(code), Qt::LeftButton);
        });
    }
};

}  // namespace

class CycleTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString path;
    // What init wrote to the file: 64 bytes, each equal to its own index, so a byte at 0x14 holds
    // 14 and a shifted or wrongly chosen byte shows at once.
    QByteArray original;

private slots:
    // QtTest runs this before each test function and each data row, so a file that one test left
    // corrupted is written anew for the next.
    void init() {
        path = dir.filePath(QStringLiteral("cart image.nes"));
        original.resize(64);
        for (int i = 0; i < 64; ++i) original[i] = char(i);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(original);
    }

    void wholeCycleWithStartSettings() {
        Rig app;
        app.Open(path);
        app.mainWindow.rangeFirst->SetValue(0x10);
        app.mainWindow.rangeLast->SetValue(0x1F);

        QByteArray duringDialog;
        QString memo2, reminder;
        app.AnswerDialog(1, [&] {
            duringDialog = ReadAll(path);
            memo2 = app.questionDialog->codeSample->toPlainText();
            reminder = app.questionDialog->reminderLabel->text();
        });
        QTest::mouseClick(app.mainWindow.corruptButton, Qt::LeftButton);

        // Every fourth byte from 0x10, values 10..EF, increased by 1.
        QByteArray corrupted = original;
        for (int i : {0x10, 0x14, 0x18, 0x1C}) corrupted[i] = char(i + 1);
        QCOMPARE(duringDialog, corrupted);
        QCOMPARE(memo2, QStringLiteral(
                            "0E 0F|10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F|20 21 22 23 24 25 26 27\n"
                            "0E 0F|11 11 12 13 15 15 16 17 19 19 1A 1B 1D 1D 1E 1F|20 21 22 23 24 25 26 27"));
        QVERIFY(reminder.endsWith(QStringLiteral("Сейчас это от $10 до $EF.)")));

        QCOMPARE(ReadAll(path), original);
        QCOMPARE(MapText(app.map.Diagram), QStringLiteral("0:0 16:1 32:0 64:77"));
        QCOMPARE(app.map.CurrentSection, 1);
        QCOMPARE(app.mainWindow.reportLabel->text(),
                 QStringLiteral(
                     "Изменён участок\nc 10 h   по 1F h\nтолько каждый 4-ый байт\n(участок восстановлен)"));
        QCOMPARE(app.mainWindow.codeSample->toPlainText(),
                 QStringLiteral(
                     "0E 0F|10 11 12 13 14 15 16 17 18 19 1A 1B\n0E 0F|10 11 12 13 14 15 16 17 18 19 1A 1B"));
        QCOMPARE(app.mainWindow.focusWidget(), static_cast<QWidget*>(app.mainWindow.rangeFirst));
        QVERIFY(app.boxes.shown.isEmpty());
    }

    void withoutRestoreInDecimalAndWholeBytes() {
        Rig app;
        app.Open(path);
        app.mainWindow.switchNumberBase();
        app.mainWindow.restoreCheck->setChecked(false);
        app.mainWindow.intervalCheck->setChecked(false);
        app.mainWindow.constantRule->setChecked(true);  // constant 0
        app.mainWindow.rangeFirst->SetValue(16);
        app.mainWindow.rangeLast->SetValue(31);
        app.AnswerDialog(3);
        app.mainWindow.corruptRange();

        QByteArray expected = original;
        for (int i = 16; i <= 31; ++i) expected[i] = 0;  // all in 10..EF
        QCOMPARE(ReadAll(path), expected);
        QCOMPARE(app.mainWindow.reportLabel->text(),
                 QStringLiteral(
                     "Изменён участок\nc 16 d   по 31 d\nобработка сплошная\n(участок не восстановлен)"));
        QCOMPARE(app.questionDialog->reminderLabel->text(), QString());
        QVERIFY(app.study.IsFileChanged());
    }

    void autoAdvanceAndNoChangeVerdict() {
        Rig app;
        QByteArray big(3 * 4096 + 100, 'x');
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(big);
        f.close();
        app.Open(path);
        QCOMPARE(app.mainWindow.rangeLast->Value(), 4096);
        app.mainWindow.autoAdvanceCheck->setChecked(true);

        app.AnswerDialog(0);
        app.mainWindow.corruptRange();
        // "No change" keeps the map, but the range is restored, reported and advanced.
        QCOMPARE(MapText(app.map.Diagram), QStringLiteral("0:0 %1:77").arg(big.size()));
        QCOMPARE(ReadAll(path), big);
        QVERIFY(app.mainWindow.reportLabel->text().startsWith(
            QStringLiteral("Изменён участок\nc 0 h   по 1000 h")));
        QCOMPARE(app.mainWindow.rangeFirst->Value(), 4097);
        QCOMPARE(app.mainWindow.rangeLast->Value(), 8192);
        QCOMPARE(app.mainWindow.focusWidget(), static_cast<QWidget*>(app.mainWindow.corruptButton));

        // The focus left on the button lets Enter start the next cycle at once.
        app.AnswerDialog(2);
        QTest::keyClick(app.mainWindow.corruptButton, Qt::Key_Return);
        QCOMPARE(MapText(app.map.Diagram), QStringLiteral("0:0 4097:2 8193:0 %1:77").arg(big.size()));
        QCOMPARE(app.mainWindow.rangeFirst->Value(), 8193);
        QCOMPARE(app.mainWindow.rangeLast->Value(), 12288);
    }

    void enterInRangeFieldsRunsTheCycle_data() {
        QTest::addColumn<QString>("field");
        QTest::newRow("rangeFirst") << "rangeFirst";
        QTest::newRow("rangeLast") << "rangeLast";
        QTest::newRow("advanceLength") << "advanceLength";
        QTest::newRow("interval") << "interval";
    }
    void enterInRangeFieldsRunsTheCycle() {
        QFETCH(QString, field);
        Rig app;
        HexEdit* fields[] = {app.mainWindow.rangeFirst, app.mainWindow.rangeLast,
                             app.mainWindow.advanceLength, app.mainWindow.interval};
        const QStringList names{"rangeFirst", "rangeLast", "advanceLength", "interval"};
        HexEdit* target = fields[names.indexOf(field)];
        // Before a file is open Enter does nothing.
        QTest::keyClick(target, Qt::Key_Return);
        QVERIFY(app.map.Diagram.empty());

        app.Open(path);
        app.mainWindow.rangeLast->SetValue(7);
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
        app.mainWindow.rangeFirst->SetValue(0x10);
        app.mainWindow.rangeLast->SetValue(0x1F);
        app.AnswerDialog(1);
        if (byEnter) {
            // The selection is removed before the key press, so a selection found afterwards can
            // only come from the end of the cycle.
            app.mainWindow.rangeFirst->setFocus();
            app.mainWindow.rangeFirst->deselect();
            QTest::keyClick(app.mainWindow.rangeFirst, Qt::Key_Return);
        } else {
            QTest::mouseClick(app.mainWindow.corruptButton, Qt::LeftButton);
        }
        QCOMPARE(MapText(app.map.Diagram), QStringLiteral("0:0 16:1 32:0 64:77"));
        // Polled, because the focus may arrive through events that are still queued when the cycle
        // returns.
        QTRY_VERIFY(app.mainWindow.rangeFirst->hasFocus());
        QCOMPARE(app.mainWindow.rangeFirst->selectedText(), QStringLiteral("10"));
        // The key replaces the selected "10". Had the text not been selected, the digit would have
        // been added to it.
        QTest::keyClick(app.mainWindow.rangeFirst, '7');
        QCOMPARE(app.mainWindow.rangeFirst->text(), QStringLiteral("7"));
    }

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
        QTest::newRow("sequence with interval")
            << "seqinterval"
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
        auto* w = &app.mainWindow;
        w->rangeLast->SetValue(0x20);
        if (setup == "bounds") w->rangeFirst->SetValue(0x21);
        if (setup == "values") w->filterHigh->SetValue(0x0F);
        if (setup == "single") w->singleValueFilter->setChecked(true);
        if (setup == "seqinterval" || setup == "seqfilter") w->sequenceRule->setChecked(true);
        if (setup == "seqfilter") w->intervalCheck->setChecked(false);
        bool dialogShown = false;
        QTimer::singleShot(0, app.questionDialog.get(), [&] {
            if (app.questionDialog->isVisible()) {
                dialogShown = true;
                app.questionDialog->reject();
            }
        });
        w->corruptRange();
        QCoreApplication::processEvents();
        QVERIFY(!dialogShown);
        QCOMPARE(app.boxes.texts(), QStringList{message});
        QCOMPARE(app.boxes.shown.first().kind, BoxKind::Warning);
        QCOMPARE(ReadAll(path), original);
        QCOMPARE(MapText(app.map.Diagram), QStringLiteral("0:0 64:77"));
    }

    // The write fails before there is anything to judge, so the user gets an error box, no
    // question dialog, and a map without a new section.
    void writeFailureShowsNoDialog() {
        Rig app;
        app.Open(path);
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir().mkdir(path));  // a folder in the file's place
        bool dialogShown = false;
        QTimer::singleShot(0, app.questionDialog.get(), [&] {
            if (app.questionDialog->isVisible()) {
                dialogShown = true;
                app.questionDialog->reject();
            }
        });
        app.mainWindow.corruptRange();
        QCoreApplication::processEvents();
        QVERIFY(!dialogShown);
        QCOMPARE(app.boxes.shown.size(), 1);
        QCOMPARE(app.boxes.shown.first().kind, BoxKind::ApplicationError);
        QVERIFY(app.boxes.shown.first().text.endsWith(QLatin1Char('.')));
        QCOMPARE(MapText(app.map.Diagram), QStringLiteral("0:0 64:77"));
        // The folder has to go, because init opens a plain file under the same path for the next
        // test.
        QDir().rmdir(path);
    }

    // Once the verdict is given, a failed restore must not lose it. The map takes the verdict,
    // while the report keeps its old text, since it would otherwise tell of a range that was
    // restored.
    void restoreFailureKeepsVerdictAndReport() {
        Rig app;
        app.Open(path);
        const QString before = app.mainWindow.reportLabel->text();
        app.mainWindow.rangeLast->SetValue(0x1F);
        // The file vanishes while the dialog is open.
        app.AnswerDialog(1, [&] { QFile::remove(path); });
        app.mainWindow.corruptRange();
        // Range 0..1F hex is 0..31 in decimal, so verdict 1 ends before 32.
        QCOMPARE(MapText(app.map.Diagram), QStringLiteral("0:1 32:0 64:77"));
        QCOMPARE(app.mainWindow.reportLabel->text(), before);
        QCOMPARE(app.boxes.texts(), QStringList{QStringLiteral("File not found.")});
        QCOMPARE(app.boxes.shown.first().kind, BoxKind::ApplicationError);
        QVERIFY(!QFile::exists(path));  // nothing recreated it behind the user's back
    }

private:
    // A 100-byte file whose map has the section 20..49 (14..31 h) highlighted.
    void OpenWithSection(Rig& app) {
        // Replaces the 64 bytes written by init, and must do so before the study opens the path.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray(100, 'x'));
        f.close();
        app.Open(path);
        // Both bounds belong to the section: 20..49 is 30 bytes, and the following section begins
        // at 50.
        app.session.changeMap(MapChange::Verdict, [](SectionMap& m) { m.MergeVerdict(20, 49, 3); });
        QCOMPARE(MapText(app.map.Diagram), QStringLiteral("0:0 20:3 50:0 100:77"));
        QCOMPARE(app.map.CurrentSection, 1);
    }
    // Ctrl+D from the last-index field, answered with pieces.
    void Split(Rig& app, int pieces) {
        // The shortcut reaches the main window when that window is active, so the key press has to
        // wait for it.
        QVERIFY(QTest::qWaitForWindowActive(&app.mainWindow));
        app.mainWindow.rangeLast->setFocus();
        // The answer is queued before the key press because the request is made and answered while
        // the key is handled. The count below expects one request in total, so this helper is used
        // once per Rig.
        app.boxes.numberAnswers.push_back(pieces);
        QTest::keyClick(app.mainWindow.rangeLast, Qt::Key_D, Qt::ControlModifier);
        QCOMPARE(app.boxes.numberRequests.size(), 1);
    }

private slots:
    void splitWalksThePieces_data() {
        QTest::addColumn<int>("pieces");
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("walk");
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
        QCOMPARE(app.mainWindow.advanceLength->Value(), step);
        QStringList visited{RangeOf(app.mainWindow)};
        while (app.boxes.shown.isEmpty() && visited.size() < 100) {
            QTest::mouseClick(app.mainWindow.nextRangeButton, Qt::LeftButton);
            if (app.boxes.shown.isEmpty()) visited << RangeOf(app.mainWindow);
        }
        if (walk.isEmpty())  // one byte a piece
            for (int i = 20; i <= 49; ++i) walk += QStringLiteral("%1%2-%2").arg(i == 20 ? "" : " ").arg(i);
        QCOMPARE(visited.join(QLatin1Char(' ')), walk);
        // Past the last piece the range stays, and a box says why.
        QCOMPARE(app.boxes.shown.size(), 1);
        QCOMPARE(app.boxes.shown[0].kind, BoxKind::Information);
        QCOMPARE(app.boxes.shown[0].text, QStringLiteral("Все части участка с 14 h по 31 h пройдены."));
        QCOMPARE(RangeOf(app.mainWindow), visited.last());
        // Backwards the walk stops at the first piece.
        for (int i = 0; i < visited.size() + 2; ++i)
            QTest::mouseClick(app.mainWindow.previousRangeButton, Qt::LeftButton);
        QCOMPARE(RangeOf(app.mainWindow), visited.first());
        QCOMPARE(app.boxes.shown.size(), 1);
    }

    // The automatic advance after each verdict walks the pieces and stops
    // at the section's end; the next cycle stays on the last piece.
    void autoAdvanceStaysInsideTheSplitSection() {
        Rig app;
        OpenWithSection(app);
        app.mainWindow.autoAdvanceCheck->setChecked(true);
        QVERIFY(app.session.showHex());
        Split(app, 3);
        for (int cycle = 0; cycle < 4; ++cycle) {
            app.AnswerDialog(cycle + 1);
            app.mainWindow.corruptRange();
        }
        QCOMPARE(MapText(app.map.Diagram), QStringLiteral("0:0 20:1 30:2 40:4 50:0 100:77"));
        QCOMPARE(RangeOf(app.mainWindow), QStringLiteral("40-49"));
        QCOMPARE(app.boxes.texts(),
                 QStringList(2, QStringLiteral("Все части участка с 14 h по 31 h пройдены.")));
    }

    void limitEnds_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("afterNext");  // empty: the box that the section is done
        // The same last piece typed by hand: the file's rule again.
        QTest::newRow("first and last typed") << "typed"
                                              << "50-59";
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
        QTest::mouseClick(app.mainWindow.nextRangeButton, Qt::LeftButton);
        QTest::mouseClick(app.mainWindow.nextRangeButton, Qt::LeftButton);
        QCOMPARE(RangeOf(app.mainWindow), QStringLiteral("40-49"));
        const auto type = [](HexEdit* field, const QString& text) {
            field->setFocus();
            field->selectAll();
            QTest::keyClicks(field, text);
        };
        if (how == "typed") {
            type(app.mainWindow.rangeFirst, QStringLiteral("28"));  // 40, as it was
            type(app.mainWindow.rangeLast, QStringLiteral("31"));
            QCOMPARE(RangeOf(app.mainWindow), QStringLiteral("40-49"));
        } else if (how == "copied") {
            app.mainWindow.selectSection(2, false);
            app.mainWindow.selectSection(2, false);
            QCOMPARE(RangeOf(app.mainWindow), QStringLiteral("50-99"));
        } else if (how == "base") {
            app.mainWindow.switchNumberBase();
        } else if (how == "step") {
            type(app.mainWindow.advanceLength, QStringLiteral("5"));
        } else if (how == "opened") {
            // The map kept a moment ago is offered again: refused.
            app.boxes.answers.push_back(BoxAnswer::No);
            app.Open(path);
            app.boxes.shown.clear();
            app.mainWindow.advanceLength->SetValue(10);
            app.mainWindow.rangeFirst->SetValue(40);
            app.mainWindow.rangeLast->SetValue(49);
        }
        QTest::mouseClick(app.mainWindow.nextRangeButton, Qt::LeftButton);
        if (afterNext.isEmpty()) {
            QCOMPARE(app.boxes.shown.size(), 1);
            QCOMPARE(RangeOf(app.mainWindow), QStringLiteral("40-49"));
        } else {
            QCOMPARE(app.boxes.texts(), QStringList());
            QCOMPARE(RangeOf(app.mainWindow), afterNext);
        }
    }

    void splitCancelledChangesNothing() {
        Rig app;
        OpenWithSection(app);
        app.mainWindow.advanceLength->SetValue(4);
        app.mainWindow.rangeFirst->SetValue(3);
        app.mainWindow.rangeLast->SetValue(7);
        QVERIFY(QTest::qWaitForWindowActive(&app.mainWindow));
        app.mainWindow.rangeFirst->setFocus();
        QTest::keyClick(app.mainWindow.rangeFirst, Qt::Key_D, Qt::ControlModifier);  // no answer: cancelled
        QCOMPARE(app.boxes.numberRequests.size(), 1);
        QCOMPARE(RangeOf(app.mainWindow), QStringLiteral("3-7"));
        QCOMPARE(app.mainWindow.advanceLength->Value(), 4);
        QTest::mouseClick(app.mainWindow.nextRangeButton, Qt::LeftButton);
        QCOMPARE(RangeOf(app.mainWindow), QStringLiteral("8-11"));
    }

    void nextAndPreviousStopAtTheFileEdges() {
        Rig app;
        app.Open(path);  // 64 bytes: advanceLength = 63
        app.mainWindow.advanceLength->SetValue(10);
        app.mainWindow.rangeFirst->SetValue(60);
        app.mainWindow.rangeLast->SetValue(63);
        QTest::mouseClick(app.mainWindow.nextRangeButton, Qt::LeftButton);
        QCOMPARE(app.mainWindow.rangeFirst->Value(), 63);
        QCOMPARE(app.mainWindow.rangeLast->Value(), 63);
        app.mainWindow.rangeFirst->SetValue(0);
        QTest::mouseClick(app.mainWindow.previousRangeButton, Qt::LeftButton);
        QCOMPARE(app.mainWindow.rangeFirst->Value(), 0);
        QCOMPARE(app.mainWindow.rangeLast->Value(), 0);
        app.mainWindow.rangeFirst->SetValue(30);
        app.mainWindow.rangeLast->SetValue(40);
        app.mainWindow.previousRange();
        QCOMPARE(app.mainWindow.rangeLast->Value(), 29);
        QCOMPARE(app.mainWindow.rangeFirst->Value(), 20);
    }
};

QTEST_MAIN(CycleTest)
#include "cycle_test.moc"
