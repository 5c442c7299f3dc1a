// lib
#include "core/study_file.h"
#include "sectionmap/section_map.h"
#include "session/path_text.h"
#include "tests/support/box_closer.h"
#include "tests/support/fakes.h"
#include "tests/support/processes.h"
#include "ui/views/color_button.h"
#include "ui/windows/external_program_dialog.h"
#include "ui/windows/question_dialog.h"
// Qt
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
// Std
#include <memory>
// POSIX
#include <signal.h>

using namespace tarvis;
using namespace tarvis::ui;
using namespace tarvis::ui::testing;
using tarvis::testing_support::Alive;
using tarvis::testing_support::WaitUntilGone;

namespace {

// How long a wait for a process to start or end, or for a window, lasts at
// most: generous, for a loaded machine and a sanitizer build.
constexpr int kLimit = 30000;

// An executable file holding text, in dir.
QString MakeProgram(const QTemporaryDir& dir, const QString& name, const QByteArray& text = "#!/bin/sh\n") {
    QString path = dir.filePath(name);
    return tarvis::testing_support::WriteProgram(path, text) ? path : QString();
}

// Fakes replaces both the message boxes and the launcher. RealLauncher starts real processes but
// records the boxes, so their text can be read. RealBoxesAndLauncher is for tests where a real box
// has to open and close over the dialog.
enum RigKind { Fakes, RealBoxesAndLauncher, RealLauncher };

// The dialog with everything it works on.
struct Rig {
    QTemporaryDir dir;
    Session session;
    FakeFileDialogs dialogs;
    FakeMessageBoxes fakeBoxes;
    QtMessageBoxes realBoxes;
    FakeLauncher fakeLauncher;
    ProcessGroupLauncher realLauncher;
    std::unique_ptr<QuestionDialog> form;
    QString emu = MakeProgram(dir, QStringLiteral("emu"));

    QString studyPath;

    explicit Rig(RigKind kind = Fakes) {
        OpenStudy(dir.filePath(QStringLiteral("game.nes")));
        dialogs.openState.FileName = QStringLiteral("/home/user/roms/game.nes");
        MessageBoxes& boxes =
            kind == RealBoxesAndLauncher ? static_cast<MessageBoxes&>(realBoxes) : fakeBoxes;
        ProgramLauncher& launcher =
            kind == Fakes ? static_cast<ProgramLauncher&>(fakeLauncher) : realLauncher;
        form = std::make_unique<QuestionDialog>(session, dialogs, boxes, launcher);
    }
    ~Rig() {
        // Nothing a test started outlives it.
        for (pid_t leader : realLauncher.Groups().RunningLeaders()) ::kill(-leader, SIGKILL);
    }
    // A small study file at path, opened as the open command does.
    void OpenStudy(const QString& path) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(f.write(QByteArray(16, 's')), 16);
        f.close();
        QVERIFY(session.openStudyFile(EncodedPath(path)).ok());
        studyPath = path;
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

// QTest runs the private slots in the order declared. A slot ending in _data fills a table, and
// the slot it is named after runs once for each row. Each test builds its own Rig, so no dialog,
// session or folder carries over from one to the next.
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
    void launchFailureNamesTheReason_data();
    void launchFailureNamesTheReason();
    void closeAfterVerdict_data();
    void closeAfterVerdict();
    void secondPressLeavesOneRunning();
    void secondPressWaitsForAProgramDeafToTerm();
    void launchWaitingForTheOldProgram();
    void settingsDialog();
    void settingsDialogRefusals();
    void rememberedAfterRestart();
};

void QuestionDialogTest::layout_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");  // in the dialog's client area
    QTest::newRow("verdictGroup") << "verdictGroup" << QRect(8, 8, 345, 193);
    QTest::newRow("distortedButton") << "distortedButton" << QRect(16, 24, 177, 33);
    QTest::newRow("extraColour3Button") << "extraColour3Button" << QRect(204, 104, 145, 33);
    QTest::newRow("unsureButton") << "unsureButton" << QRect(200, 160, 145, 33);
    QTest::newRow("launchButton") << "launchButton" << QRect(368, 92, 209, 73);
    QTest::newRow("autoLaunchCheck") << "autoLaunchCheck" << QRect(376, 172, 201, 33);
    QTest::newRow("programLabel") << "programLabel" << QRect(8, 272, 569, 33);
    QTest::newRow("codeSample") << "codeSample" << QRect(20, 349, 545, 28);
    QTest::newRow("ruler") << "ruler" << QRect(61, 378, 421, 10);
    QTest::newRow("reminderLabel") << "reminderLabel" << QRect(20, 384, 553, 25);
}

void QuestionDialogTest::layout() {
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    Rig rig;
    QuestionDialog& f = *rig.form;
    const QHash<QString, QWidget*> controls = {{"verdictGroup", f.verdictGroup},
                                               {"distortedButton", f.distortedButton},
                                               {"extraColour3Button", f.extraColour3Button},
                                               {"unsureButton", f.unsureButton},
                                               {"launchButton", f.launchButton},
                                               {"autoLaunchCheck", f.autoLaunchCheck},
                                               {"programLabel", f.programLabel},
                                               {"codeSample", f.codeSample},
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
                                      f.extraColour3Button, f.unsureButton,        f.autoLaunchCheck,
                                      f.codeSample,         f.chooseProgramButton, f.launchButton};
    QList<QWidget*> chain;
    for (QWidget* w = f.nextInFocusChain(); w != &f; w = w->nextInFocusChain())
        if (expected.contains(w)) chain << w;
    QCOMPARE(chain, expected);
    QVERIFY(!(f.autoLaunchCheck->focusPolicy() & Qt::TabFocus));
    QVERIFY(!(f.codeSample->focusPolicy() & Qt::TabFocus));

    for (int code = 0; code < 8; ++code) {
        ColorButton* b = f.verdictButton(code);
        QCOMPARE(b->Color(), ColorFromBgr(SectionColors[static_cast<std::size_t>(code)]));
        QCOMPARE(b->toolTip().startsWith(QStringLiteral("Никаких")), code == 0);
    }
    // No default button; each answers Enter only while it has the focus.
    for (QPushButton* b : f.findChildren<QPushButton*>()) {
        QVERIFY2(b->autoDefault() && !b->isDefault(), qPrintable(b->text()));
    }
    const QFontMetrics fm(f.codeSample->font());
    QCOMPARE(fm.horizontalAdvance(QStringLiteral("22 33|44 55 66|77 88 99")), 23 * 7);
    QVERIFY(f.codeSample->isReadOnly());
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
    rig.form->codeSample->setPlainText(QStringLiteral("     |           |           |"));
    const QImage dialog = rig.form->grab().toImage();
    const QRect memo = rig.form->codeSample->geometry();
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

// The launches column is the number for one showing; the test multiplies it by the showings so
// far.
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
    if (chooseProgram) rig.ChooseProgram(rig.emu);
    rig.form->autoLaunchCheck->setChecked(autoLaunch);
    // Two showings: each one launches afresh, and the verdict of the first
    // does not stand in the second.
    for (int showing = 1; showing <= 2; ++showing) {
        QVERIFY(rig.ShowAndWait());
        QTRY_COMPARE(rig.fakeLauncher.calls.size(), qsizetype{launches} * showing);
        QTest::qWait(50);
        QCOMPARE(rig.fakeLauncher.calls.size(), qsizetype{launches} * showing);
        if (showing == 1)
            rig.form->extraColour1Button->click();
        else
            rig.form->close();
        QVERIFY(!rig.form->isVisible());
        QCOMPARE(rig.form->result(), showing == 1 ? 5 : 0);
    }
    if (launches) {
        QCOMPARE(rig.fakeLauncher.calls.last().program, rig.emu);
        QCOMPARE(rig.fakeLauncher.calls.last().arguments, QStringList{rig.studyPath});
    }
}

// A message box over the dialog gives the activation back when it closes; a
// return from another application does not. Each activation launches the
// program automatically, which shows that it ran.
void QuestionDialogTest::reactivationAfterMessageBoxOnly() {
    // The dialog itself works with fakes here; the test opens the real box directly, because only
    // a real window takes the activation away and gives it back.
    Rig rig;
    rig.ChooseProgram(rig.emu);
    // Automatic launch is left on, so the number of recorded launches stands for the number of
    // activations that counted.
    const auto activations = [&rig] { return rig.fakeLauncher.calls.size(); };
    QVERIFY(rig.ShowAndWait());
    QTRY_COMPARE(activations(), 1);
    {
        // Made before the box opens: Information() does not return until the box is closed, so
        // nothing after it could close it.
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
    // Time for a launch that must not come; without the pause the comparison below could pass too
    // early.
    QTest::qWait(50);
    QCOMPARE(activations(), 2);

    // And a message box after that counts again.
    {
        // A return that did not count must not stop later ones from counting, hence a second box
        // after it.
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
    // The real boxes matter here: a recorded box never takes the activation, so its closing could
    // not set off the repeat that this test looks for.
    Rig rig(RealBoxesAndLauncher);
    // The script is executable, so the chooser takes it. The failure comes only at launch, when
    // the interpreter named in its first line is not found.
    rig.ChooseProgram(MakeProgram(rig.dir, QStringLiteral("broken"), "#!/nonexistent/interpreter\n"));
    // One closer serves the whole test, so its count grows: 1 after the automatic launch, 2 after
    // the press of the button, 3 after the second showing.
    BoxCloser closer;
    QVERIFY(rig.ShowAndWait());
    QTRY_COMPARE(closer.closed, 1);
    QTRY_VERIFY(rig.form->isActiveWindow());  // the box's closing activated it again
    // By now the dialog is active again. A launch repeated on that activation would fail and open
    // another box within this time, making the count 2.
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

    // The failure blocks the automatic launch only for the showing it happened in, so a third box
    // is expected here, and again only one.
    QVERIFY(rig.ShowAndWait());
    QTRY_COMPARE(closer.closed, 3);
    QTest::qWait(200);
    QCOMPARE(closer.closed, 3);
    rig.form->keepMapButton->click();
}

// The ways to end a showing. Declared as a metatype below so that QTest can keep it in a table
// column; that macro has to stand outside any namespace.
enum class Close { Button, CloseEvent, Reject, Accept, Hide };
Q_DECLARE_METATYPE(Close)

void QuestionDialogTest::closing_data() {
    QTest::addColumn<Close>("how");
    QTest::addColumn<int>("code");  // the button pressed
    QTest::addColumn<int>("verdict");
    // One row for each verdict button; the dialog's result has to equal the button's code.
    for (int code = 0; code < 8; ++code)
        QTest::addRow("ColorButton%d", code) << Close::Button << code << code;
    // Every other way out changes nothing; accept() must not pass for code 1.
    QTest::newRow("close box") << Close::CloseEvent << 0 << 0;
    QTest::newRow("reject") << Close::Reject << 0 << 0;
    // QDialog::accept() normally sets the result to QDialog::Accepted, which is 1 and would look
    // the same as the verdict with code 1.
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
    // exec() blocks until the dialog ends, so the action is queued beforehand and runs inside
    // exec()'s own event loop, when the dialog is already up.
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
            // Hiding ends exec() without passing through accept() or reject(), so a result set
            // only in those two would be missed.
            case Close::Hide:
                rig.form->hide();
                break;
        }
    });
    QCOMPARE(rig.form->exec(), verdict);
    // The result alone would not show that the dialog had really been up and active before it was
    // ended, so that is recorded in the timer and checked here.
    QVERIFY(wasActive);
    QVERIFY(!rig.form->isVisible());
    QVERIFY(rig.fakeBoxes.shown.isEmpty());
}

// Escape skips nothing (there is no cancel button); Enter presses the focused button.
void QuestionDialogTest::keys() {
    Rig rig;
    QVERIFY(rig.ShowAndWait());
    rig.form->missingButton->setFocus();
    // A plain QDialog closes on Escape. The key goes to the focused button, and the dialog has to
    // stay visible after it.
    QTest::keyClick(rig.form->missingButton, Qt::Key_Escape);
    QVERIFY(rig.form->isVisible());
    // The focused button is pressed and gives its own code, 2, though no button is the default.
    QTest::keyClick(rig.form->missingButton, Qt::Key_Return);
    QVERIFY(!rig.form->isVisible());
    QCOMPARE(rig.form->result(), 2);
}

// A verdict of an earlier showing does not stand in the next one, however
// that one ends.
void QuestionDialogTest::nextShowingStartsWithoutVerdict() {
    Rig rig;
    // Queued before exec() for the same reason as in closing(): the click has to come from inside
    // the modal loop.
    QTimer::singleShot(0, rig.form.get(),
                       [&] { QTest::mouseClick(rig.form->paralysedButton, Qt::LeftButton); });
    QCOMPARE(rig.form->exec(), 3);
    // Hiding sets no verdict of its own, so a leftover from the first showing would make this
    // exec() return 3.
    QTimer::singleShot(0, rig.form.get(), [&] { rig.form->hide(); });
    QCOMPARE(rig.form->exec(), 0);
}

// programAfter is a key like answer, not a path, and "" stands for no program. In the refused rows
// it is the program from before, since a refusal changes nothing.
void QuestionDialogTest::chooser_data() {
    QTest::addColumn<bool>("earlier");    // a program chosen before
    QTest::addColumn<QString>("answer");  // "" cancels; "emu", "other" or "plain" in the rig's folder
    QTest::addColumn<QString>("programAfter");
    QTest::addColumn<bool>("refused");
    QTest::newRow("first choice") << false << "other"
                                  << "other" << false;
    QTest::newRow("first choice cancelled") << false << ""
                                            << "" << false;
    QTest::newRow("replaced") << true << "other"
                              << "other" << false;
    QTest::newRow("replacement cancelled") << true << ""
                                           << "emu" << false;
    QTest::newRow("no execute bit, first") << false << "plain"
                                           << "" << true;
    QTest::newRow("no execute bit, replacing") << true << "plain"
                                               << "emu" << true;
}

void QuestionDialogTest::chooser() {
    QFETCH(bool, earlier);
    QFETCH(QString, answer);
    QFETCH(QString, programAfter);
    QFETCH(bool, refused);
    Rig rig;
    const QTemporaryDir otherDir;
    const QString other = MakeProgram(otherDir, QStringLiteral("other"));
    const QString plain = rig.dir.filePath(QStringLiteral("plain.nes"));
    QVERIFY(QFile(plain).open(QIODevice::WriteOnly));
    const QHash<QString, QString> paths = {{"emu", rig.emu}, {"other", other}, {"plain", plain}};
    if (earlier) rig.ChooseProgram(rig.emu);
    rig.dialogs.openRequests.clear();
    rig.dialogs.openAnswers.clear();
    if (!answer.isEmpty()) rig.dialogs.openAnswers.push_back(paths.value(answer));
    QTest::mouseClick(rig.form->chooseProgramButton, Qt::LeftButton);

    QCOMPARE(rig.dialogs.openRequests.size(), 1);
    const OpenDialogState& asked = rig.dialogs.openRequests[0];
    QCOMPARE(asked.Title, QStringLiteral("Определите программу для запуска файла"));
    QCOMPARE(asked.Filter, QStringLiteral("Все файлы|*.*|Исполняемые файлы|*"));
    QCOMPARE(asked.FilterIndex, 2);
    QCOMPARE(asked.ProgramFilterIndex, 2);
    // In the folder of the last program, else at home; never at the study file.
    QCOMPARE(asked.Directory, earlier ? rig.dir.path() : QDir::homePath());
    const QString after = paths.value(programAfter);
    QCOMPARE(rig.session.externalProgram().path, after);
    QCOMPARE(rig.form->programLabel->text(),
             after.isEmpty() ? QStringLiteral("--- не определена ---") : after);
    QCOMPARE(rig.form->launchButton->isEnabled(), !after.isEmpty());
    QCOMPARE(rig.fakeBoxes.shown.size(), refused ? 1 : 0);
    if (refused) {
        QCOMPARE(rig.fakeBoxes.shown[0].kind, BoxKind::Warning);
        QCOMPARE(
            rig.fakeBoxes.shown[0].text,
            QStringLiteral("Этот файл нельзя запустить как программу: у него нет права на выполнение.\r") +
                plain);
    }
    // The shared dialog goes back to the other commands as they left it.
    QCOMPARE(rig.dialogs.openState.ProgramFilterIndex, 0);
    QCOMPARE(rig.dialogs.openState.Directory, QString());
    QCOMPARE(rig.dialogs.openState.FileName, QStringLiteral("/home/user/roms/game.nes"));
}

void QuestionDialogTest::launchPassesPathAsOneArgument_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<QStringList>("expected");  // "@" stands for the study file's path
    // The name has two spaces in a row; splitting and joining it again would lose one, so this row
    // tells a path passed whole from one put together again.
    QTest::newRow("spaces and Cyrillic")
        << QStringLiteral("мой файл  с пробелами.nes") << "%f" << QStringList{"@"};
    // A shell would expand or split these characters. They have to arrive unchanged.
    QTest::newRow("quotes and shell characters")
        << QStringLiteral("a \"b\" 'c' $HOME; `x` *.nes") << "%f" << QStringList{"@"};
    // %f is replaced where it stands, and the double quotes keep "/my dir/a.cfg" together as one
    // argument without being passed on.
    QTest::newRow("flags around the path")
        << QStringLiteral("doom 2.wad") << "-iwad %f -config \"/my dir/a.cfg\""
        << QStringList{"-iwad", "@", "-config", "/my dir/a.cfg"};
    // Without %f in the arguments the path comes last. Single quotes group words as double ones
    // do.
    QTest::newRow("path appended") << QStringLiteral("g.gb") << "--fast 'a b'"
                                   << QStringList{"--fast", "a b", "@"};
}

void QuestionDialogTest::launchPassesPathAsOneArgument() {
    QFETCH(QString, fileName);
    QFETCH(QString, arguments);
    QFETCH(QStringList, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString out = dir.filePath(QStringLiteral("args.txt"));
    qputenv("TARVIS_ARGS_OUT", QFile::encodeName(out));
    Rig rig(RealBoxesAndLauncher);
    const QString studyPath = dir.filePath(fileName);
    rig.OpenStudy(studyPath);
    rig.form->autoLaunchCheck->setChecked(false);
    rig.ChooseProgram(QStringLiteral(ARGS_RECORDER_PATH));
    ExternalProgramSettings s = rig.session.externalProgram();
    s.arguments = arguments;
    rig.session.setExternalProgram(s);
    QVERIFY(rig.ShowAndWait());
    QTest::mouseClick(rig.form->launchButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(out), 10000);
    QFile f(out);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QByteArray want = QByteArray::number(expected.size()) + '\n';
    for (const QString& a : expected)
        want += (a == QLatin1String("@") ? QFile::encodeName(studyPath) : a.toUtf8()) + '\n';
    QCOMPARE(f.readAll(), want);
    rig.form->keepMapButton->click();
    qunsetenv("TARVIS_ARGS_OUT");
}

void QuestionDialogTest::launchFailureNamesTheReason_data() {
    QTest::addColumn<QByteArray>("text");  // the program file's content
    QTest::addColumn<int>("err");
    // The program file itself exists; the system reports ENOENT for the interpreter its first line
    // names.
    QTest::newRow("interpreter missing") << QByteArray("#!/nonexistent/interpreter\n") << ENOENT;
    // The literal is in two parts because E is a hexadecimal digit: written together, "\x7fE"
    // would be read as one longer escape. The file begins like an ELF binary, but what follows is
    // not one.
    QTest::newRow("not a program") << QByteArray(
                                          "\x7f"
                                          "ELF garbage")
                                   << ENOEXEC;
}

// The box says why, after the usual text; the system's own words.
void QuestionDialogTest::launchFailureNamesTheReason() {
    QFETCH(QByteArray, text);
    QFETCH(int, err);
    Rig rig(RealLauncher);
    const QString program = MakeProgram(rig.dir, QStringLiteral("emu %1").arg(err), text);
    rig.ChooseProgram(program);
    rig.form->autoLaunchCheck->setChecked(false);
    QVERIFY(rig.ShowAndWait());
    QTest::mouseClick(rig.form->launchButton, Qt::LeftButton);
    QCOMPARE(rig.fakeBoxes.shown.size(), 1);
    QCOMPARE(rig.fakeBoxes.shown[0].kind, BoxKind::Error);
    QCOMPARE(rig.fakeBoxes.shown[0].text, QStringLiteral("Ошибка при запуске внешней программы\r") + program +
                                              QStringLiteral(": ") + QString::fromLocal8Bit(strerror(err)) +
                                              QLatin1Char('.'));
    rig.form->keepMapButton->click();
}

// A wrapper script that starts a child and waits for it; each launch appends
// the wrapper's pid and its child's to a log beside it. With prologue
// "trap '' TERM" neither of them hears SIGTERM.
QString MakeWrapper(const QTemporaryDir& dir, const QByteArray& prologue = {}) {
    // In the script $$ is the wrapper's pid, $! that of the sleep just started, and $0 the
    // script's own path, so the log is wrapper.sh.log. The wait keeps the wrapper alive beside its
    // child. An ignored signal stays ignored in the programs a shell starts, so the trap reaches
    // the sleep too. The prologue has to end with a line break.
    return MakeProgram(dir, QStringLiteral("wrapper.sh"),
                       "#!/bin/sh\n" + prologue + "sleep 300 &\necho \"$$ $!\" >> \"$0.log\"\nwait\n");
}

// The pids of every launch so far, the wrapper's and its child's.
QList<QList<qint64>> Launches(const QString& wrapper) {
    // Before the first launch there is no log, and the result is an empty list, so tests can
    // simply wait for its size to grow.
    QFile f(wrapper + QStringLiteral(".log"));
    QList<QList<qint64>> out;
    if (!f.open(QIODevice::ReadOnly)) return out;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QList<QByteArray> pids = line.trimmed().split(' ');
        // The text after the last line break is empty and gives one part, not two, so it is
        // skipped, as is a line with only one pid.
        if (pids.size() == 2) out.append({pids[0].toLongLong(), pids[1].toLongLong()});
    }
    return out;
}

void QuestionDialogTest::closeAfterVerdict_data() {
    QTest::addColumn<bool>("close");
    QTest::addColumn<int>("code");
    QTest::newRow("ticked, a verdict") << true << 3;
    // Code 0 changes nothing in the map but still ends the showing, so the program has to be
    // closed then too.
    QTest::newRow("ticked, no change") << true << 0;
    QTest::newRow("unticked") << false << 3;
}

void QuestionDialogTest::closeAfterVerdict() {
    QFETCH(bool, close);
    QFETCH(int, code);
    Rig rig(RealLauncher);
    const QString wrapper = MakeWrapper(rig.dir);
    rig.ChooseProgram(wrapper);
    ExternalProgramSettings s = rig.session.externalProgram();
    s.closeAfterVerdict = close;
    rig.session.setExternalProgram(s);
    QVERIFY(rig.ShowAndWait());  // the automatic launch
    QTRY_COMPARE(Launches(wrapper).size(), 1);
    const QList<qint64> pids = Launches(wrapper)[0];
    QVERIFY(Alive(pids[0]) && Alive(pids[1]));
    QTest::mouseClick(rig.form->verdictButton(code), Qt::LeftButton);
    QVERIFY(!rig.form->isVisible());
    if (close) {
        QVERIFY(WaitUntilGone({pids[0], pids[1]}, kLimit));
    } else {
        QTest::qWait(300);
        QVERIFY(Alive(pids[0]) && Alive(pids[1]));
    }
    QCOMPARE(rig.fakeBoxes.shown.size(), 0);
}

// With the box ticked, a press of the launch button while the program runs
// ends it before the next one starts; the dialog's own automatic launch
// counted as the first.
void QuestionDialogTest::secondPressLeavesOneRunning() {
    Rig rig(RealLauncher);
    const QString wrapper = MakeWrapper(rig.dir);
    rig.ChooseProgram(wrapper);
    ExternalProgramSettings s = rig.session.externalProgram();
    s.closeAfterVerdict = true;
    rig.session.setExternalProgram(s);
    QVERIFY(rig.ShowAndWait());
    QTRY_COMPARE(Launches(wrapper).size(), 1);
    QTest::mouseClick(rig.form->launchButton, Qt::LeftButton);
    QTRY_COMPARE(Launches(wrapper).size(), 2);
    const QList<QList<qint64>> launches = Launches(wrapper);
    QVERIFY(WaitUntilGone({launches[0][0], launches[0][1]}, kLimit));
    QVERIFY(Alive(launches[1][0]) && Alive(launches[1][1]));
    QCOMPARE(rig.realLauncher.Groups().RunningLeaders().size(), std::size_t{1});
    rig.form->distortedButton->click();
    QVERIFY(WaitUntilGone({launches[1][0], launches[1][1]}, kLimit));
}

// A program that ignores SIGTERM lives on for the two seconds before it is
// killed; the new one starts only after that, never beside it.
void QuestionDialogTest::secondPressWaitsForAProgramDeafToTerm() {
    Rig rig(RealLauncher);
    const QString wrapper = MakeWrapper(rig.dir, "trap '' TERM\n");
    rig.ChooseProgram(wrapper);
    ExternalProgramSettings s = rig.session.externalProgram();
    s.closeAfterVerdict = true;
    rig.session.setExternalProgram(s);
    QVERIFY(rig.ShowAndWait());
    QTRY_COMPARE(Launches(wrapper).size(), 1);
    QElapsedTimer t;
    t.start();
    QTest::mouseClick(rig.form->launchButton, Qt::LeftButton);
    QTest::mouseClick(rig.form->launchButton, Qt::LeftButton);  // a second press while it waits
    int mostAlive = 0;
    while (t.elapsed() < kLimit && Launches(wrapper).size() < 2) {
        int alive = 0;
        for (const QList<qint64>& pids : Launches(wrapper)) alive += Alive(pids[0]) + Alive(pids[1]);
        mostAlive = std::max(mostAlive, alive);
        QTest::qWait(20);
    }
    QCOMPARE(Launches(wrapper).size(), 2);
    QVERIFY2(t.elapsed() >= 1900, qPrintable(QString::number(t.elapsed())));
    const QList<QList<qint64>> launches = Launches(wrapper);
    QVERIFY(!Alive(launches[0][0]) && !Alive(launches[0][1]));
    QCOMPARE(mostAlive, 2);  // the first wrapper and its child, never more
    QTest::qWait(200);
    QCOMPARE(Launches(wrapper).size(), 2);
    rig.form->keepMapButton->click();
}

// While the old program is still ending, the launch waits; a verdict given
// meanwhile calls it off.
void QuestionDialogTest::launchWaitingForTheOldProgram() {
    Rig rig;
    rig.ChooseProgram(rig.emu);
    ExternalProgramSettings s = rig.session.externalProgram();
    s.closeAfterVerdict = true;
    s.autoLaunch = false;
    rig.session.setExternalProgram(s);
    QVERIFY(rig.ShowAndWait());
    rig.fakeLauncher.ending = true;
    rig.form->launchProgram();
    rig.form->launchProgram();  // a second press while the first waits
    QCOMPARE(rig.fakeLauncher.log, QStringList{"end"});
    rig.fakeLauncher.FinishEnding();
    QCOMPARE(rig.fakeLauncher.log, (QStringList{"end", "launch"}));
    rig.fakeLauncher.ending = true;
    rig.form->launchProgram();
    rig.form->distortedButton->click();
    QVERIFY(!rig.fakeLauncher.WaitsAfterEnding());
    rig.fakeLauncher.FinishEnding();
    QCOMPARE(rig.fakeLauncher.log, (QStringList{"end", "launch", "end", "end"}));
}

// Runs inspect on the settings dialog once it is up, then presses the button
// given, "ОК" or "Отмена".
void WhenSettingsDialogShows(const std::function<void(ExternalProgramDialog&)>& inspect,
                             const QString& button) {
    QTimer::singleShot(0, [inspect, button] {
        ExternalProgramDialog* d = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (d = qobject_cast<ExternalProgramDialog*>(QApplication::activeModalWidget())) != nullptr, kLimit);
        inspect(*d);
        for (QAbstractButton* b : d->buttons->buttons())
            if (b->text() == button) b->click();
    });
}

void QuestionDialogTest::settingsDialog() {
    Rig rig;
    const QTemporaryDir otherDir;
    const QString other = MakeProgram(otherDir, QStringLiteral("fceu x"));
    rig.ChooseProgram(rig.emu);
    int changes = 0;
    QObject::connect(&rig.session, &Session::externalProgramChanged, [&] { ++changes; });
    rig.dialogs.openAnswers.push_back(other);
    WhenSettingsDialogShows(
        [&](ExternalProgramDialog& d) {
            QCOMPARE(d.pathEdit->text(), rig.emu);
            QCOMPARE(d.argumentsEdit->text(), QStringLiteral("%f"));
            QVERIFY(!d.closeAfterVerdictCheck->isChecked());
            QCOMPARE(d.closeAfterVerdictCheck->text(),
                     QStringLiteral("Закрывать внешнюю программу после ответа"));
            d.chooseButton->click();  // the program chooser, from the current program's folder
            QCOMPARE(d.pathEdit->text(), other);
            d.argumentsEdit->setText(QStringLiteral("--loadlua \"/a b.lua\" %f"));
            d.closeAfterVerdictCheck->setChecked(true);
        },
        QStringLiteral("ОК"));
    EditExternalProgram(rig.session, rig.dialogs, rig.fakeBoxes, rig.form.get());
    QCOMPARE(rig.dialogs.openRequests.last().Directory, rig.dir.path());
    QCOMPARE(rig.session.externalProgram().path, other);
    QCOMPARE(rig.session.externalProgram().arguments, QStringLiteral("--loadlua \"/a b.lua\" %f"));
    QVERIFY(rig.session.externalProgram().closeAfterVerdict);
    QVERIFY(rig.session.externalProgram().autoLaunch);
    QCOMPARE(rig.form->programLabel->text(), other + QStringLiteral(" --loadlua \"/a b.lua\" %f"));
    QCOMPARE(changes, 1);

    // Cancel keeps everything.
    WhenSettingsDialogShows([](ExternalProgramDialog& d) { d.argumentsEdit->setText(QStringLiteral("-x")); },
                            QStringLiteral("Отмена"));
    EditExternalProgram(rig.session, rig.dialogs, rig.fakeBoxes, rig.form.get());
    QCOMPARE(rig.session.externalProgram().arguments, QStringLiteral("--loadlua \"/a b.lua\" %f"));
    QCOMPARE(changes, 1);
    QCOMPARE(rig.fakeBoxes.shown.size(), 0);
}

// A path that cannot be run, or arguments with an open quote, keep the dialog
// open with a warning.
void QuestionDialogTest::settingsDialogRefusals() {
    Rig rig;
    const QString plain = rig.dir.filePath(QStringLiteral("plain.nes"));
    QVERIFY(QFile(plain).open(QIODevice::WriteOnly));
    bool stayedOpen = false;
    WhenSettingsDialogShows(
        [&](ExternalProgramDialog& d) {
            d.pathEdit->setText(plain);
            d.buttons->buttons().first()->click();
            QCOMPARE(d.buttons->buttons().first()->text(), QStringLiteral("ОК"));
            const bool afterPath = d.isVisible();
            d.pathEdit->setText(rig.emu);
            d.argumentsEdit->setText(QStringLiteral("-L \"core.so %f"));
            d.buttons->buttons().first()->click();
            stayedOpen = afterPath && d.isVisible();
        },
        QStringLiteral("Отмена"));
    EditExternalProgram(rig.session, rig.dialogs, rig.fakeBoxes, rig.form.get());
    QVERIFY(stayedOpen);
    QCOMPARE(rig.fakeBoxes.shown.size(), 2);
    QCOMPARE(rig.fakeBoxes.shown[0].kind, BoxKind::Warning);
    QVERIFY(rig.fakeBoxes.shown[0].text.endsWith(plain));
    QCOMPARE(rig.fakeBoxes.shown[1].text,
             QStringLiteral("В аргументах внешней программы не закрыта кавычка."));
    QCOMPARE(rig.session.externalProgram(), ExternalProgramSettings{});
}

// The program, its arguments and the two boxes come back at the next start.
void QuestionDialogTest::rememberedAfterRestart() {
    Rig rig;
    const QString settings = rig.dir.filePath(QStringLiteral("config/tarvis.conf"));
    ExternalProgramSettings chosen;
    {
        Session run;
        QuestionDialog first(run, rig.dialogs, rig.fakeBoxes, rig.fakeLauncher);
        RememberProgramSettings(run, settings, rig.fakeBoxes);
        QCOMPARE(run.externalProgram(), ExternalProgramSettings{});
        rig.dialogs.openAnswers.push_back(rig.emu);
        first.chooseProgram();
        QTest::mouseClick(first.autoLaunchCheck, Qt::LeftButton);  // "Автозапуск" off
        QVERIFY(!first.autoLaunchCheck->isChecked());
        WhenSettingsDialogShows(
            [](ExternalProgramDialog& d) {
                d.argumentsEdit->setText(QStringLiteral("-L 'my core.so'"));
                d.closeAfterVerdictCheck->setChecked(true);
            },
            QStringLiteral("ОК"));
        EditExternalProgram(run, rig.dialogs, rig.fakeBoxes, &first);
        chosen = run.externalProgram();
    }
    Session secondRun;
    QuestionDialog second(secondRun, rig.dialogs, rig.fakeBoxes, rig.fakeLauncher);
    RememberProgramSettings(secondRun, settings, rig.fakeBoxes);
    QCOMPARE(secondRun.externalProgram(), chosen);
    QCOMPARE(secondRun.externalProgram().path, rig.emu);
    QVERIFY(!secondRun.externalProgram().autoLaunch);
    QVERIFY(!second.autoLaunchCheck->isChecked());
    QVERIFY(second.launchButton->isEnabled());
    QCOMPARE(second.programLabel->text(), rig.emu + QStringLiteral(" -L 'my core.so'"));
    QCOMPARE(rig.fakeBoxes.shown.size(), 0);

    // A program removed since is forgotten; the rest stays.
    QVERIFY(QFile::remove(rig.emu));
    Session thirdRun;
    QuestionDialog third(thirdRun, rig.dialogs, rig.fakeBoxes, rig.fakeLauncher);
    RememberProgramSettings(thirdRun, settings, rig.fakeBoxes);
    QCOMPARE(thirdRun.externalProgram().path, QString());
    QVERIFY(!third.launchButton->isEnabled());
    QCOMPARE(thirdRun.externalProgram().arguments, QStringLiteral("-L 'my core.so'"));

    // A settings file that cannot be written says so.
    const QString blocked = rig.dir.filePath(QStringLiteral("blocked.conf"));
    QVERIFY(QDir(rig.dir.path()).mkdir(QStringLiteral("blocked.conf")));
    Session fourthRun;
    QuestionDialog fourth(fourthRun, rig.dialogs, rig.fakeBoxes, rig.fakeLauncher);
    RememberProgramSettings(fourthRun, blocked, rig.fakeBoxes);
    QTest::mouseClick(fourth.autoLaunchCheck, Qt::LeftButton);
    QCOMPARE(rig.fakeBoxes.shown.size(), 1);
    QCOMPARE(rig.fakeBoxes.shown[0].kind, BoxKind::Error);
    QVERIFY(rig.fakeBoxes.shown[0].text.contains(blocked));
}

// Makes the QApplication that the widgets need and runs the slots. The moc output is included
// below because the test class is declared in this source file and not in a header.
QTEST_MAIN(QuestionDialogTest)
#include "question_dialog_test.moc"
