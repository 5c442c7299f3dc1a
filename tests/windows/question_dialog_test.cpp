// lib
#include "core/study_file.h"
#include "sectionmap/section_map.h"
#include "tests/support/box_closer.h"
#include "tests/support/fakes.h"
#include "ui/views/color_button.h"
#include "ui/windows/question_dialog.h"
// Qt
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
// Std
#include <memory>

using namespace tarvis;
using namespace tarvis::ui;
using namespace tarvis::ui::testing;

namespace {

// The dialog with everything it works on.
struct Rig {
    Session session;
    StudyFile& study = session.study();
    FakeFileDialogs dialogs;
    FakeMessageBoxes fakeBoxes;
    QtMessageBoxes realBoxes;
    FakeLauncher fakeLauncher;
    QtProgramLauncher realLauncher;
    std::unique_ptr<QuestionDialog> form;

    explicit Rig(bool realBoxesAndLauncher = false) {
        study.StudyFileName = "/home/user/roms/game.nes";
        dialogs.openState.FileName = QStringLiteral("/home/user/roms/game.nes");
        MessageBoxes& boxes = realBoxesAndLauncher ? static_cast<MessageBoxes&>(realBoxes) : fakeBoxes;
        ProgramLauncher& launcher =
            realBoxesAndLauncher ? static_cast<ProgramLauncher&>(realLauncher) : fakeLauncher;
        form = std::make_unique<QuestionDialog>(session, dialogs, boxes, launcher);
    }
    void ChooseProgram(const QString& path) {
        dialogs.openAnswers.push_back(path);
        form->chooseProgram();
    }
    bool ShowAndWait() {
        form->show();
        return QTest::qWaitForWindowActive(form.get());
    }
};

}  // namespace

class QuestionDialogTest : public QObject {
    Q_OBJECT
private slots:
    void layout_data();
    void layout();
    void tabOrderAndFonts();
    void ruler();
    void activation_data();
    void activation();
    void reactivationAfterMessageBoxOnly();
    void failedAutoLaunchDoesNotRepeat();
    void closing_data();
    void closing();
    void keys();
    void nextShowingStartsWithoutVerdict();
    void chooser_data();
    void chooser();
    void launchPassesPathAsOneArgument_data();
    void launchPassesPathAsOneArgument();
};

void QuestionDialogTest::layout_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");  // in the dialog's client area
    QTest::newRow("verdictBox") << "verdictBox" << QRect(8, 8, 345, 193);
    QTest::newRow("distortedButton") << "distortedButton" << QRect(16, 24, 177, 33);
    QTest::newRow("extraColour3Button") << "extraColour3Button" << QRect(204, 104, 145, 33);
    QTest::newRow("unsureButton") << "unsureButton" << QRect(200, 160, 145, 33);
    QTest::newRow("launchButton") << "launchButton" << QRect(368, 92, 209, 73);
    QTest::newRow("autoLaunchBox") << "autoLaunchBox" << QRect(376, 172, 201, 33);
    QTest::newRow("programLabel") << "programLabel" << QRect(8, 272, 569, 33);
    QTest::newRow("sampleMemo") << "sampleMemo" << QRect(20, 349, 545, 28);
    QTest::newRow("ruler") << "ruler" << QRect(61, 378, 421, 10);
    QTest::newRow("reminderLabel") << "reminderLabel" << QRect(20, 384, 553, 25);
}

void QuestionDialogTest::layout() {
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    Rig rig;
    QuestionDialog& f = *rig.form;
    const QHash<QString, QWidget*> controls = {{"verdictBox", f.verdictBox},
                                               {"distortedButton", f.distortedButton},
                                               {"extraColour3Button", f.extraColour3Button},
                                               {"unsureButton", f.unsureButton},
                                               {"launchButton", f.launchButton},
                                               {"autoLaunchBox", f.autoLaunchBox},
                                               {"programLabel", f.programLabel},
                                               {"sampleMemo", f.sampleMemo},
                                               {"ruler", f.ruler},
                                               {"reminderLabel", f.reminderLabel}};
    QWidget* w = controls.value(name);
    QVERIFY(w);
    QCOMPARE(QRect(w->mapTo(&f, QPoint(0, 0)), w->size()), geometry);
    QCOMPARE(f.size(), QSize(585, 417));
    QCOMPARE(f.minimumSize(), f.maximumSize());
}

// The verdict buttons' order, colours and hints; the memo's cell width that
// the ruler relies on; no button is the default.
void QuestionDialogTest::tabOrderAndFonts() {
    Rig rig;
    QuestionDialog& f = *rig.form;
    const QList<QWidget*> expected = {f.distortedButton,    f.missingButton,       f.paralysedButton,
                                      f.keepMapButton,      f.extraColour1Button,  f.extraColour2Button,
                                      f.extraColour3Button, f.unsureButton,        f.autoLaunchBox,
                                      f.sampleMemo,         f.chooseProgramButton, f.launchButton};
    QList<QWidget*> chain;
    for (QWidget* w = f.nextInFocusChain(); w != &f; w = w->nextInFocusChain())
        if (expected.contains(w)) chain << w;
    QCOMPARE(chain, expected);
    QVERIFY(!(f.autoLaunchBox->focusPolicy() & Qt::TabFocus));
    QVERIFY(!(f.sampleMemo->focusPolicy() & Qt::TabFocus));

    for (int code = 0; code < 8; ++code) {
        ColorButton* b = f.verdictButton(code);
        QCOMPARE(b->Color(), ColorFromBgr(SectionColors[static_cast<std::size_t>(code)]));
        QCOMPARE(b->toolTip().startsWith(QStringLiteral("Никаких")), code == 0);
    }
    // No default button; each answers Enter only while it has the focus.
    for (QPushButton* b : f.findChildren<QPushButton*>()) {
        QVERIFY2(b->autoDefault() && !b->isDefault(), qPrintable(b->text()));
    }
    const QFontMetrics fm(f.sampleMemo->font());
    QCOMPARE(fm.horizontalAdvance(QStringLiteral("22 33|44 55 66|77 88 99")), 23 * 7);
    QVERIFY(f.sampleMemo->isReadOnly());
    QCOMPARE(f.sampleCaption->text().count(QLatin1Char('\n')), 1);
}

void QuestionDialogTest::ruler() {
    Rig rig;
    const QImage img = rig.form->ruler->grab().toImage();
    const QRgb gray = qRgb(0x80, 0x80, 0x80);
    auto tickRows = [&](int x) {
        int rows = 0;
        for (int y = 0; y < img.height(); ++y) rows += (img.pixel(x, y) & 0xFFFFFFu) == (gray & 0xFFFFFFu);
        return rows;
    };
    for (int x : {0, 168, 336}) QCOMPARE(tickRows(x), 10);
    for (int x : {84, 252, 420}) QCOMPARE(tickRows(x), 4);
    for (int x : {1, 83, 85, 200, 419}) QCOMPARE(tickRows(x), 0);

    // The ticks stand under the sample's separators 12 characters apart.
    rig.form->sampleMemo->setPlainText(QStringLiteral("     |           |           |"));
    const QImage dialog = rig.form->grab().toImage();
    const QRect memo = rig.form->sampleMemo->geometry();
    QList<int> bars;
    for (int x = memo.left(); x <= memo.right(); ++x) {
        int ink = 0;
        for (int y = memo.top(); y <= memo.bottom(); ++y) {
            const QColor c = dialog.pixelColor(x, y);
            ink += c.blue() - c.red() > 100;
        }
        if (ink >= 8) bars << x;
    }
    const int left = rig.form->ruler->x();
    QCOMPARE(bars, (QList<int>{left, left + 84, left + 168}));
}

void QuestionDialogTest::activation_data() {
    QTest::addColumn<bool>("chooseProgram");
    QTest::addColumn<bool>("autoLaunch");
    QTest::addColumn<int>("launches");
    QTest::newRow("no program yet") << false << true << 0;
    QTest::newRow("program, auto-launch on") << true << true << 1;
    QTest::newRow("program, auto-launch off") << true << false << 0;
}

void QuestionDialogTest::activation() {
    QFETCH(bool, chooseProgram);
    QFETCH(bool, autoLaunch);
    QFETCH(int, launches);
    Rig rig;
    if (chooseProgram) rig.ChooseProgram(QStringLiteral("/opt/emu/run"));
    rig.form->autoLaunchBox->setChecked(autoLaunch);
    // Two showings: each one launches afresh, and the verdict of the first
    // does not stand in the second.
    for (int showing = 1; showing <= 2; ++showing) {
        QVERIFY(rig.ShowAndWait());
        QTRY_COMPARE(rig.fakeLauncher.calls.size(), launches * showing);
        QTest::qWait(50);
        QCOMPARE(rig.fakeLauncher.calls.size(), launches * showing);
        if (showing == 1)
            rig.form->extraColour1Button->click();
        else
            rig.form->close();
        QVERIFY(!rig.form->isVisible());
        QCOMPARE(rig.form->result(), showing == 1 ? 5 : 0);
    }
    if (launches) {
        QCOMPARE(rig.fakeLauncher.calls.last().program, QStringLiteral("/opt/emu/run"));
        QCOMPARE(rig.fakeLauncher.calls.last().arguments, QStringList{"/home/user/roms/game.nes"});
    }
}

// A message box over the dialog gives the activation back when it closes; a
// return from another application does not. Each activation launches the
// program automatically, which shows that it ran.
void QuestionDialogTest::reactivationAfterMessageBoxOnly() {
    Rig rig;
    rig.ChooseProgram(QStringLiteral("/opt/emu/run"));
    const auto activations = [&rig] { return rig.fakeLauncher.calls.size(); };
    QVERIFY(rig.ShowAndWait());
    QTRY_COMPARE(activations(), 1);
    {
        BoxCloser closer;
        rig.realBoxes.Information(QStringLiteral("x"));
        QCOMPARE(closer.closed, 1);
    }
    QTRY_COMPARE(activations(), 2);
    QCOMPARE(QApplication::activeWindow(), rig.form.get());

    // Another application takes the focus and gives it back.
    QApplication::setActiveWindow(nullptr);
    QVERIFY(!rig.form->isActiveWindow());
    QApplication::setActiveWindow(rig.form.get());
    QVERIFY(rig.form->isActiveWindow());
    QTest::qWait(50);
    QCOMPARE(activations(), 2);

    // And a message box after that counts again.
    {
        BoxCloser closer;
        rig.realBoxes.Information(QStringLiteral("y"));
    }
    QTRY_COMPARE(activations(), 3);
    rig.form->keepMapButton->click();
}

// A program that cannot start: its error box, once closed, activates the
// dialog again, which must not launch and fail again; the dialog stays usable
// and the next showing tries the automatic launch once more.
void QuestionDialogTest::failedAutoLaunchDoesNotRepeat() {
    Rig rig(true);
    rig.ChooseProgram(QStringLiteral("/nonexistent/emulator"));
    BoxCloser closer;
    QVERIFY(rig.ShowAndWait());
    QTRY_COMPARE(closer.closed, 1);
    QTRY_VERIFY(rig.form->isActiveWindow());  // the box's closing activated it again
    QTest::qWait(300);
    QCOMPARE(closer.closed, 1);

    // By hand it still tries, and still does not start a loop.
    QTest::mouseClick(rig.form->launchButton, Qt::LeftButton);
    QTRY_COMPARE(closer.closed, 2);
    QTest::qWait(300);
    QCOMPARE(closer.closed, 2);
    QTRY_VERIFY(rig.form->isActiveWindow());

    rig.form->missingButton->click();  // a verdict is still possible
    QVERIFY(!rig.form->isVisible());
    QCOMPARE(rig.form->result(), 2);

    QVERIFY(rig.ShowAndWait());
    QTRY_COMPARE(closer.closed, 3);
    QTest::qWait(200);
    QCOMPARE(closer.closed, 3);
    rig.form->keepMapButton->click();
}

enum class Close { Button, CloseEvent, Reject, Accept, Hide };
Q_DECLARE_METATYPE(Close)

void QuestionDialogTest::closing_data() {
    QTest::addColumn<Close>("how");
    QTest::addColumn<int>("code");  // the button pressed
    QTest::addColumn<int>("verdict");
    for (int code = 0; code < 8; ++code)
        QTest::addRow("ColorButton%d", code) << Close::Button << code << code;
    // Every other way out changes nothing; accept() must not pass for code 1.
    QTest::newRow("close box") << Close::CloseEvent << 0 << 0;
    QTest::newRow("reject") << Close::Reject << 0 << 0;
    QTest::newRow("accept") << Close::Accept << 0 << 0;
    QTest::newRow("hide") << Close::Hide << 0 << 0;
}

// The modal showing returns the verdict, whatever ended it.
void QuestionDialogTest::closing() {
    QFETCH(Close, how);
    QFETCH(int, code);
    QFETCH(int, verdict);
    Rig rig;
    bool wasActive = false;
    QTimer::singleShot(0, rig.form.get(), [&] {
        wasActive = QTest::qWaitForWindowActive(rig.form.get());
        switch (how) {
            case Close::Button:
                QTest::mouseClick(rig.form->verdictButton(code), Qt::LeftButton);
                break;
            case Close::CloseEvent:
                rig.form->close();
                break;
            case Close::Reject:
                rig.form->reject();
                break;
            case Close::Accept:
                rig.form->accept();
                break;
            case Close::Hide:
                rig.form->hide();
                break;
        }
    });
    QCOMPARE(rig.form->exec(), verdict);
    QVERIFY(wasActive);
    QVERIFY(!rig.form->isVisible());
    QVERIFY(rig.fakeBoxes.shown.isEmpty());
}

// Escape skips nothing (there is no cancel button); Enter presses the focused button.
void QuestionDialogTest::keys() {
    Rig rig;
    QVERIFY(rig.ShowAndWait());
    rig.form->missingButton->setFocus();
    QTest::keyClick(rig.form->missingButton, Qt::Key_Escape);
    QVERIFY(rig.form->isVisible());
    QTest::keyClick(rig.form->missingButton, Qt::Key_Return);
    QVERIFY(!rig.form->isVisible());
    QCOMPARE(rig.form->result(), 2);
}

// A verdict of an earlier showing does not stand in the next one, however
// that one ends.
void QuestionDialogTest::nextShowingStartsWithoutVerdict() {
    Rig rig;
    QTimer::singleShot(0, rig.form.get(),
                       [&] { QTest::mouseClick(rig.form->paralysedButton, Qt::LeftButton); });
    QCOMPARE(rig.form->exec(), 3);
    QTimer::singleShot(0, rig.form.get(), [&] { rig.form->hide(); });
    QCOMPARE(rig.form->exec(), 0);
}

void QuestionDialogTest::chooser_data() {
    QTest::addColumn<QString>("earlier");  // a program chosen before, or empty
    QTest::addColumn<bool>("choose");      // false: the user cancels
    QTest::addColumn<QString>("presetFileName");
    QTest::addColumn<QString>("programAfter");
    QTest::addColumn<QString>("programLabelAfter");
    const QString none = QStringLiteral("--- не определена ---");
    const QString study = QStringLiteral("/home/user/roms/game.nes");
    const QString a = QStringLiteral("/opt/a b/эмулятор");
    const QString b = QStringLiteral("/usr/bin/other");
    QTest::newRow("first choice") << QString() << true << study << b << b;
    QTest::newRow("first choice cancelled") << QString() << false << study << QString() << none;
    QTest::newRow("replaced") << a << true << a << b << b;
    QTest::newRow("replacement cancelled") << a << false << a << a << a;
}

void QuestionDialogTest::chooser() {
    QFETCH(QString, earlier);
    QFETCH(bool, choose);
    QFETCH(QString, presetFileName);
    QFETCH(QString, programAfter);
    QFETCH(QString, programLabelAfter);
    Rig rig;
    if (!earlier.isEmpty()) rig.ChooseProgram(earlier);
    rig.dialogs.openRequests.clear();
    rig.dialogs.openAnswers.clear();
    if (choose) rig.dialogs.openAnswers.push_back(QStringLiteral("/usr/bin/other"));
    QTest::mouseClick(rig.form->chooseProgramButton, Qt::LeftButton);

    QCOMPARE(rig.dialogs.openRequests.size(), 1);
    const OpenDialogState& asked = rig.dialogs.openRequests[0];
    QCOMPARE(asked.Title, QStringLiteral("Определите программу для запуска файла"));
    QCOMPARE(asked.Filter, QStringLiteral("Все файлы|*.*|Исполняемые файлы (*.exe)|*.exe"));
    QCOMPARE(asked.FilterIndex, 2);
    QCOMPARE(asked.ProgramFilterIndex, 2);
    QCOMPARE(asked.FileName, presetFileName);
    QCOMPARE(rig.session.externalProgram().path, programAfter);
    QCOMPARE(rig.form->programLabel->text(), programLabelAfter);
    QCOMPARE(rig.form->launchButton->isEnabled(), !programAfter.isEmpty());
    // The shared dialog goes back to the other commands without the program filter.
    QCOMPARE(rig.dialogs.openState.ProgramFilterIndex, 0);
}

void QuestionDialogTest::launchPassesPathAsOneArgument_data() {
    QTest::addColumn<QString>("fileName");
    QTest::newRow("spaces and Cyrillic") << QStringLiteral("мой файл  с пробелами.nes");
    QTest::newRow("quotes and shell characters") << QStringLiteral("a \"b\" 'c' $HOME; `x` *.nes");
}

void QuestionDialogTest::launchPassesPathAsOneArgument() {
    QFETCH(QString, fileName);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString out = dir.filePath(QStringLiteral("args.txt"));
    qputenv("TARVIS_ARGS_OUT", QFile::encodeName(out));
    Rig rig(true);
    const QString studyPath = dir.filePath(fileName);
    rig.study.StudyFileName = QFile::encodeName(studyPath).toStdString();
    rig.form->autoLaunchBox->setChecked(false);
    rig.ChooseProgram(QStringLiteral(ARGS_RECORDER_PATH));
    QVERIFY(rig.ShowAndWait());
    QTest::mouseClick(rig.form->launchButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(out), 10000);
    QFile f(out);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("1\n") + QFile::encodeName(studyPath) + '\n');
    rig.form->keepMapButton->click();
}

QTEST_MAIN(QuestionDialogTest)
#include "question_dialog_test.moc"
