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
#include "ui/views/spin_hex.h"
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

// The application's windows with the question dialog, the main window shown.
struct Rig : App {
    Rig() {
        AddQuestionDialog();
        form1.show();
        form1.activateWindow();
    }
    // While the dialog is up: run check, then click the verdict button.
    void AnswerDialog(int code, std::function<void()> check = {}) {
        QTimer::singleShot(0, form2.get(), [this, code, check] {
            if (check) check();
            QTest::mouseClick(form2->ColorButton(code), Qt::LeftButton);
        });
    }
};

}  // namespace

class CycleTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString path;
    QByteArray original;

private slots:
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
        app.form1.EasyHex11->SetValue(0x10);
        app.form1.EasyHex12->SetValue(0x1F);

        QByteArray duringDialog;
        QString memo2, reminder;
        app.AnswerDialog(1, [&] {
            duringDialog = ReadAll(path);
            memo2 = app.form2->Memo2->toPlainText();
            reminder = app.form2->lb4->text();
        });
        QTest::mouseClick(app.form1.btnCorrupt, Qt::LeftButton);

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
        QCOMPARE(app.form1.lbReport->text(),
                 QStringLiteral(
                     "Изменён участок\nc 10 h   по 1F h\nтолько каждый 4-ый байт\n(участок восстановлен)"));
        QCOMPARE(app.form1.Memo1->toPlainText(),
                 QStringLiteral(
                     "0E 0F|10 11 12 13 14 15 16 17 18 19 1A 1B\n0E 0F|10 11 12 13 14 15 16 17 18 19 1A 1B"));
        QCOMPARE(app.form1.focusWidget(), static_cast<QWidget*>(app.form1.EasyHex11));
        QVERIFY(app.boxes.shown.isEmpty());
    }

    void withoutRestoreInDecimalAndWholeBytes() {
        Rig app;
        app.Open(path);
        app.form1.nHexDecClick();
        app.form1.cbRestore->setChecked(false);
        app.form1.cbInterval->setChecked(false);
        app.form1.rb33->setChecked(true);  // constant 0
        app.form1.EasyHex11->SetValue(16);
        app.form1.EasyHex12->SetValue(31);
        app.AnswerDialog(3);
        app.form1.btnCorruptClick();

        QByteArray expected = original;
        for (int i = 16; i <= 31; ++i) expected[i] = 0;  // all in 10..EF
        QCOMPARE(ReadAll(path), expected);
        QCOMPARE(app.form1.lbReport->text(),
                 QStringLiteral(
                     "Изменён участок\nc 16 d   по 31 d\nобработка сплошная\n(участок не восстановлен)"));
        QCOMPARE(app.form2->lb4->text(), QString());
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
        QCOMPARE(app.form1.EasyHex12->Value(), 4096);
        app.form1.cbAuto->setChecked(true);

        app.AnswerDialog(0);
        app.form1.btnCorruptClick();
        // "No change" keeps the map, but the range is restored, reported and advanced.
        QCOMPARE(MapText(app.map.Diagram), QStringLiteral("0:0 %1:77").arg(big.size()));
        QCOMPARE(ReadAll(path), big);
        QVERIFY(app.form1.lbReport->text().startsWith(QStringLiteral("Изменён участок\nc 0 h   по 1000 h")));
        QCOMPARE(app.form1.EasyHex11->Value(), 4097);
        QCOMPARE(app.form1.EasyHex12->Value(), 8192);
        QCOMPARE(app.form1.focusWidget(), static_cast<QWidget*>(app.form1.btnCorrupt));

        // The focus left on the button lets Enter start the next cycle at once.
        app.AnswerDialog(2);
        QTest::keyClick(app.form1.btnCorrupt, Qt::Key_Return);
        QCOMPARE(MapText(app.map.Diagram), QStringLiteral("0:0 4097:2 8193:0 %1:77").arg(big.size()));
        QCOMPARE(app.form1.EasyHex11->Value(), 8193);
        QCOMPARE(app.form1.EasyHex12->Value(), 12288);
    }

    void enterInRangeFieldsRunsTheCycle_data() {
        QTest::addColumn<QString>("field");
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
        TEasyHex* target = fields[names.indexOf(field)];
        // Before a file is open Enter does nothing.
        QTest::keyClick(target, Qt::Key_Return);
        QVERIFY(app.map.Diagram.empty());

        app.Open(path);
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
            app.form1.EasyHex11->deselect();
            QTest::keyClick(app.form1.EasyHex11, Qt::Key_Return);
        } else {
            QTest::mouseClick(app.form1.btnCorrupt, Qt::LeftButton);
        }
        QCOMPARE(MapText(app.map.Diagram), QStringLiteral("0:0 16:1 32:0 64:77"));
        QTRY_VERIFY(app.form1.EasyHex11->hasFocus());
        QCOMPARE(app.form1.EasyHex11->selectedText(), QStringLiteral("10"));
        QTest::keyClick(app.form1.EasyHex11, '7');
        QCOMPARE(app.form1.EasyHex11->text(), QStringLiteral("7"));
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
        if (setup == "bounds") w->EasyHex11->SetValue(0x21);
        if (setup == "values") w->SpinHex22->SetValue(0x0F);
        if (setup == "single") w->rb23->setChecked(true);
        if (setup == "seqstep" || setup == "seqfilter") w->rb34->setChecked(true);
        if (setup == "seqfilter") w->cbInterval->setChecked(false);
        bool dialogShown = false;
        QTimer::singleShot(0, app.form2.get(), [&] {
            if (app.form2->isVisible()) {
                dialogShown = true;
                app.form2->reject();
            }
        });
        w->btnCorruptClick();
        QCoreApplication::processEvents();
        QVERIFY(!dialogShown);
        QCOMPARE(app.boxes.texts(), QStringList{message});
        QCOMPARE(app.boxes.shown.first().kind, BoxKind::Warning);
        QCOMPARE(ReadAll(path), original);
        QCOMPARE(MapText(app.map.Diagram), QStringLiteral("0:0 64:77"));
    }

    void writeFailureShowsNoDialog() {
        Rig app;
        app.Open(path);
        QVERIFY(QFile::remove(path));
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
        QDir().rmdir(path);
    }

    void restoreFailureKeepsVerdictAndReport() {
        Rig app;
        app.Open(path);
        const QString before = app.form1.lbReport->text();
        app.form1.EasyHex12->SetValue(0x1F);
        // The file vanishes while the dialog is open.
        app.AnswerDialog(1, [&] { QFile::remove(path); });
        app.form1.btnCorruptClick();
        QCOMPARE(MapText(app.map.Diagram), QStringLiteral("0:1 32:0 64:77"));
        QCOMPARE(app.form1.lbReport->text(), before);
        QCOMPARE(app.boxes.texts(), QStringList{QStringLiteral("File not found.")});
        QCOMPARE(app.boxes.shown.first().kind, BoxKind::ApplicationError);
        QVERIFY(!QFile::exists(path));  // nothing recreated it behind the user's back
    }

    void nextAndPreviousStopAtTheFileEdges() {
        Rig app;
        app.Open(path);  // 64 bytes: EasyHex14 = 63
        app.form1.EasyHex14->SetValue(10);
        app.form1.EasyHex11->SetValue(60);
        app.form1.EasyHex12->SetValue(63);
        QTest::mouseClick(app.form1.btnNext, Qt::LeftButton);
        QCOMPARE(app.form1.EasyHex11->Value(), 63);
        QCOMPARE(app.form1.EasyHex12->Value(), 63);
        app.form1.EasyHex11->SetValue(0);
        QTest::mouseClick(app.form1.btnPrevious, Qt::LeftButton);
        QCOMPARE(app.form1.EasyHex11->Value(), 0);
        QCOMPARE(app.form1.EasyHex12->Value(), 0);
        app.form1.EasyHex11->SetValue(30);
        app.form1.EasyHex12->SetValue(40);
        app.form1.btnPreviousClick();
        QCOMPARE(app.form1.EasyHex12->Value(), 29);
        QCOMPARE(app.form1.EasyHex11->Value(), 20);
    }
};

QTEST_MAIN(CycleTest)
#include "cycle_test.moc"
