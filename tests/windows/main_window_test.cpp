// lib
#include "analysers/frequency_table.h"
#include "core/study_file.h"
#include "sectionmap/section_map.h"
#include "ui/views/section_map_view.h"
#include "tests/windows/app_fixture.h"
#include "tests/support/bgr_color.h"
#include "ui/windows/frequency_window.h"
#include "ui/windows/main_window.h"
#include "ui/windows/pattern_window.h"
#include "ui/windows/question_dialog.h"
#include "ui/views/hex_edit.h"
// Qt
#include <QAbstractButton>
#include <QAction>
#include <QMenuBar>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHelpEvent>
#include <QMenu>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>
// Std
#include <algorithm>
#include <map>
#include <memory>

using namespace tarvis;
using namespace tarvis::ui;
using namespace tarvis::ui::testing;

namespace {

// Fill of a section in the bar and the list, as viewsAfterOpen samples it at column 48. kMark
// below is the colour that marks the current section, sampled at column 7 here and in mapClicks.
const QColor kGrey = Bgr(0x00D8D8D8);
const QColor kMark = Bgr(0x00CF0000);

// 00 11 22 ... FF: every byte names its own offset.
QByteArray Bytes16() {
    // The factor 0x11 keeps the largest product, 15 * 0x11 = 0xFF, inside one byte, so the sixteen
    // values are all different. Tests take a new copy as the expected content after a restore
    // instead of keeping the one they wrote.
    QByteArray b;
    for (int i = 0; i < 16; ++i) b.append(static_cast<char>(i * 0x11));
    return b;
}

// The main window alone, with the fakes at its seams and the state it works on.
struct Rig : App {
    // Renders the widget off screen, so it also works while the window is not shown. Pixel
    // positions in the result count from the widget's own top left corner, not the window's.
    QImage Grab(QWidget* w) { return w->grab().toImage(); }
};

// The title expected after a successful open. It carries the bare file name without its folder,
// which is why callers pass the name and not the result of Make.
QString Caption(const QString& fileName) {
    return QStringLiteral("Тарвис   -   [ . . \\ ") + fileName + " ]";
}

}  // namespace

// QTest columns and QFETCH carry values through QVariant, so the enum must be known to the
// meta-type system. The macro has to stand outside any namespace and before the first use of the
// type as a column.
Q_DECLARE_METATYPE(BoxAnswer)

class MainWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    // Only forms a path inside the current temporary folder and creates nothing. The rows for a
    // missing file rely on that.
    QString Path(const QString& name) const { return dir_->filePath(name); }
    // Returns the path so that a call can stand directly inside r.Open(...). QVERIFY contains a
    // bare return and cannot be used in a function with a result, so a failed write is recorded
    // with qFail. That does not stop the caller, which still gets the path.
    QString Make(const QString& name, const QByteArray& bytes) {
        if (!WriteAll(Path(name), bytes))
            QTest::qFail("the test file could not be written", __FILE__, __LINE__);
        return Path(name);
    }

private slots:
    // QTest calls this before each test function and again before each of its data rows. Replacing
    // the pointer destroys the previous folder with its files, so rows may reuse the same file
    // names without seeing each other's changes.
    void init() { dir_ = std::make_unique<QTemporaryDir>(); }

    void openSetsUpWindow_data() {
        QTest::addColumn<int>("length");
        QTest::newRow("one byte") << 1;
        QTest::newRow("16 bytes") << 16;
        QTest::newRow("4096 bytes") << 4096;
        QTest::newRow("longer than one step") << 5000;
    }
    void openSetsUpWindow() {
        QFETCH(int, length);
        Rig r;
        QByteArray bytes(length, '\0');
        for (int i = 0; i < length; ++i) bytes[i] = static_cast<char>(i * 0x11);
        const QString path = Make("study file.bin", bytes);
        r.Open(path);

        QVERIFY(r.boxes.shown.isEmpty());
        QCOMPARE(r.mainWindow.windowTitle(), Caption("study file.bin"));
        QCOMPARE(r.dialogs.openRequests.size(), 1);
        QCOMPARE(r.dialogs.openRequests[0].Title, QStringLiteral("Выберите файл для исследования"));
        QCOMPARE(r.dialogs.openRequests[0].FilterIndex, 1);
        QVERIFY(
            r.dialogs.openRequests[0].Filter.startsWith(QStringLiteral("Все файлы|*.*|NES (*.nes)|*.nes|")));

        // The step is 4096 unless the file is shorter; the first range is one byte longer.
        const int step = std::clamp(4096, 1, std::max(length - 1, 1));
        QCOMPARE(r.mainWindow.advanceLength->Value(), step);
        QCOMPARE(r.mainWindow.advanceLength->ValueMax(), std::max(length - 1, 1));
        QCOMPARE(r.mainWindow.rangeFirst->ValueMax(), length - 1);
        QCOMPARE(r.mainWindow.rangeFirst->Value(), 0);
        QCOMPARE(r.mainWindow.rangeLast->ValueMax(), length - 1);
        QCOMPARE(r.mainWindow.rangeLast->Value(), std::min(step, length - 1));

        for (QWidget* w : std::initializer_list<QWidget*>{
                 r.mainWindow.previousRangeButton, r.mainWindow.nextRangeButton, r.mainWindow.corruptButton})
            QVERIFY(w->isEnabled());
        for (QAction* a : {r.mainWindow.saveResultsAction, r.mainWindow.restoreFileAction,
                           r.mainWindow.patternsAction, r.mainWindow.frequencyAction})
            QVERIFY(a->isEnabled());
        QCOMPARE(r.map.Diagram.size(), std::size_t{2});
        QCOMPARE(r.map.Diagram[1].Start, length);
        QCOMPARE(r.map.CurrentSection, 0);

        if (length == 16) {
            const QString line = QStringLiteral("     |00 11 22 33 44 55 66 77 88 99 AA BB");
            QCOMPARE(r.mainWindow.codeSample->toPlainText(), line + "\n" + line);
        }
    }

    void secondOpenKeepsStepAndPresetsName() {
        Rig r;
        QuestionDialog& questionDialog = r.AddQuestionDialog();
        const QString a = Make("a.bin", QByteArray(9000, 'a'));
        const QString b = Make("b.bin", QByteArray(9000, 'b'));
        r.Open(a);
        QCOMPARE(questionDialog.studyFileLabel->text(), a);
        r.mainWindow.advanceLength->SetValue(0x20);
        r.dialogs.openState.FileName = "elsewhere";  // as another user of the dialog would leave it
        r.Open(b);
        QCOMPARE(r.dialogs.openRequests[1].FileName, a);
        QCOMPARE(r.mainWindow.advanceLength->Value(), 0x20);
        QCOMPARE(r.mainWindow.rangeLast->Value(), 0x20);
        QCOMPARE(r.mainWindow.windowTitle(), Caption("b.bin"));
        QCOMPARE(questionDialog.studyFileLabel->text(), b);
    }

    void refusedOpenChangesNothing_data() {
        QTest::addColumn<bool>("openFirst");
        QTest::addColumn<bool>("empty");  // an empty file; otherwise a missing one
        QTest::newRow("empty after an open") << true << true;
        QTest::newRow("missing after an open") << true << false;
        QTest::newRow("empty as the first file") << false << true;
    }
    void refusedOpenChangesNothing() {
        QFETCH(bool, openFirst);
        QFETCH(bool, empty);
        Rig r;
        if (openFirst) r.Open(Make("first.bin", Bytes16()));
        r.mainWindow.rangeFirst->SetValue(3);
        const QString title = r.mainWindow.windowTitle();
        const QString memo = r.mainWindow.codeSample->toPlainText();
        const TDiagram diagram = r.map.Diagram;
        const std::string studyName = r.study.StudyFileName;

        const QString refused = empty ? Make("empty.bin", {}) : Path("missing.bin");
        r.Open(refused);

        QCOMPARE(r.boxes.shown.size(), 1);
        if (empty) {
            QCOMPARE(r.boxes.shown[0].kind, BoxKind::Information);
            QCOMPARE(r.boxes.shown[0].text, QStringLiteral("Файл пуст. Изменять и исследовать нечего."));
        } else {
            QCOMPARE(r.boxes.shown[0].kind, BoxKind::Error);
            QCOMPARE(r.boxes.shown[0].text, QStringLiteral("Сожалею. Попытка открыть выбранный файл \r'") +
                                                refused + QStringLiteral("'\rзавершилась неудачно."));
        }
        QCOMPARE(r.mainWindow.windowTitle(), title);
        QCOMPARE(r.mainWindow.codeSample->toPlainText(), memo);
        QVERIFY(r.map.Diagram == diagram);
        QCOMPARE(r.study.StudyFileName, studyName);
        QCOMPARE(r.mainWindow.rangeFirst->Value(), openFirst ? 3 : 0);
        QCOMPARE(r.mainWindow.corruptButton->isEnabled(), openFirst);
        QCOMPARE(r.mainWindow.restoreFileAction->isEnabled(), openFirst);
    }

    // The open without its dialog, as the command line uses it: the same window
    // set-up, the same refusal boxes, and no file dialog at all.
    void openByPath_data() {
        QTest::addColumn<QString>("kind");  // what lies at the path
        QTest::addColumn<int>("box");       // -1: no box
        QTest::newRow("a file") << "file" << -1;
        QTest::newRow("an empty file") << "empty" << static_cast<int>(BoxKind::Information);
        QTest::newRow("nothing") << "missing" << static_cast<int>(BoxKind::Error);
        QTest::newRow("a folder") << "folder" << static_cast<int>(BoxKind::Error);
    }
    void openByPath() {
        QFETCH(QString, kind);
        QFETCH(int, box);
        Rig r;
        QString path = Path("study.nes");
        if (kind == "file") Make("study.nes", Bytes16());
        if (kind == "empty") Make("study.nes", {});
        if (kind == "folder") QVERIFY(QDir().mkdir(path));

        r.mainWindow.openStudyPath(path);

        QVERIFY(r.dialogs.openRequests.isEmpty());
        if (box < 0) {
            // Everything as the menu command leaves it for the same file.
            Rig menu;
            menu.Open(path);
            QVERIFY(r.boxes.shown.isEmpty());
            QCOMPARE(r.mainWindow.windowTitle(), Caption("study.nes"));
            QCOMPARE(r.study.StudyFileName, menu.study.StudyFileName);
            QVERIFY(r.map.Diagram == menu.map.Diagram);
            QCOMPARE(r.mainWindow.codeSample->toPlainText(), menu.mainWindow.codeSample->toPlainText());
            for (auto field : {&MainWindow::rangeFirst, &MainWindow::rangeLast, &MainWindow::advanceLength}) {
                QCOMPARE((r.mainWindow.*field)->Value(), (menu.mainWindow.*field)->Value());
                QCOMPARE((r.mainWindow.*field)->ValueMax(), (menu.mainWindow.*field)->ValueMax());
            }
            QVERIFY(r.mainWindow.corruptButton->isEnabled());
            QVERIFY(r.mainWindow.frequencyAction->isEnabled());
            return;
        }
        QCOMPARE(r.boxes.shown.size(), 1);
        QCOMPARE(static_cast<int>(r.boxes.shown[0].kind), box);
        const QString expected = kind == "empty"
                                     ? QStringLiteral("Файл пуст. Изменять и исследовать нечего.")
                                     : QStringLiteral("Сожалею. Попытка открыть выбранный файл \r'") + path +
                                           QStringLiteral("'\rзавершилась неудачно.");
        QCOMPARE(r.boxes.shown[0].text, expected);
        QCOMPARE(r.mainWindow.windowTitle(), QStringLiteral("Тарвис"));
        QVERIFY(r.study.StudyFileName.empty());
        QVERIFY(!r.mainWindow.corruptButton->isEnabled());
        QVERIFY(!r.mainWindow.restoreFileAction->isEnabled());
    }

    // The three answers differ in two ways: whether the old file is written back, and whether the
    // file dialog appears at all.
    void openWhileChanged_data() {
        QTest::addColumn<BoxAnswer>("answer");
        QTest::newRow("yes restores, then opens") << BoxAnswer::Yes;
        QTest::newRow("no opens, the old file stays changed") << BoxAnswer::No;
        QTest::newRow("cancel stops before the dialog") << BoxAnswer::Cancel;
    }
    void openWhileChanged() {
        QFETCH(BoxAnswer, answer);
        Rig r;
        const QString a = Make("old.bin", Bytes16());
        const QString b = Make("new.bin", QByteArray(32, 'n'));
        r.Open(a);
        QByteArray changed = Bytes16();
        changed[5] = 0x7F;
        // Writes behind the window's back, with the length unchanged and one byte different:
        // offset 5 goes from 0x55 to 0x7F. Comparing lengths alone would not find it.
        QVERIFY(WriteAll(a, changed));
        const QString report = r.mainWindow.reportLabel->text();

        // Both answers must be queued before openFile runs, since the question and the file dialog
        // are answered during that call. With Cancel the queued path is not used, because the
        // dialog is not reached.
        r.boxes.answers.push_back(answer);
        r.dialogs.openAnswers.push_back(b);
        r.mainWindow.openFile();

        QCOMPARE(r.boxes.shown.size(), 1);
        QCOMPARE(r.boxes.shown[0].kind, BoxKind::Confirmation);
        QCOMPARE(
            r.boxes.shown[0].text,
            QStringLiteral("В загруженном сейчас файле программа обнаружила изменения. Хотите ли Вы, чтобы "
                           "перед загрузкой нового файла прежний был восстановлен?"));
        // Only Yes rewrites the old file. After No the new file is opened and the old one keeps
        // its changed bytes; after Cancel both the disk and the window stay as they were.
        QCOMPARE(ReadAll(a), answer == BoxAnswer::Yes ? Bytes16() : changed);
        QCOMPARE(r.mainWindow.reportLabel->text(),
                 answer == BoxAnswer::Yes ? QStringLiteral("Файл \n'old.bin'\n восстановлен") : report);
        // The count includes the request from the first r.Open, so 1 means that no second dialog
        // appeared.
        QCOMPARE(r.dialogs.openRequests.size(), answer == BoxAnswer::Cancel ? 1 : 2);
        QCOMPARE(r.mainWindow.windowTitle(), Caption(answer == BoxAnswer::Cancel ? "old.bin" : "new.bin"));
    }

    void restoreCommand_data() {
        QTest::addColumn<bool>("changed");
        QTest::newRow("changed file is restored") << true;
        QTest::newRow("unchanged file is left alone") << false;
    }
    void restoreCommand() {
        QFETCH(bool, changed);
        Rig r;
        const QString a = Make("data.bin", Bytes16());
        r.Open(a);
        // Cuts the file from 16 bytes to 10, so the restore has to bring back the length as well
        // as the content.
        if (changed) QVERIFY(WriteAll(a, Bytes16().left(10)));
        // Taken after the open, so the unchanged row can show that a refused restore leaves the
        // report text as it was.
        const QString report = r.mainWindow.reportLabel->text();
        r.mainWindow.restoreFile();
        QCOMPARE(ReadAll(a), Bytes16());
        if (changed) {
            QVERIFY(r.boxes.shown.isEmpty());
            QCOMPARE(r.mainWindow.reportLabel->text(), QStringLiteral("Файл \n'data.bin'\n восстановлен"));
        } else {
            QCOMPARE(r.boxes.shown.size(), 1);
            QCOMPARE(r.boxes.shown[0].kind, BoxKind::Information);
            QCOMPARE(r.boxes.shown[0].text,
                     QStringLiteral("Предварительная проверка показала, что изменения в "
                                    "файле отсутствуют. Процесс восстановления лишён смысла."));
            QCOMPARE(r.mainWindow.reportLabel->text(), report);
        }
    }

    // After a whole-file restore the code sample's lower line shows the
    // restored bytes, also when the open that restored is then cancelled.
    void restoreRefreshesCodeSample_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("restore command") << "command";
        QTest::newRow("restore before an open, then cancelled") << "open";
        QTest::newRow("restore by the session, no command") << "session";
    }
    void restoreRefreshesCodeSample() {
        QFETCH(QString, how);
        Rig r;
        const QString a = Make("data.bin", Bytes16());
        r.Open(a);
        const QString asOpened = r.mainWindow.codeSample->toPlainText();
        // A cycle of the session's that leaves its range corrupted; the sample follows it.
        CycleSettings s = r.session.cycleSettings();
        s.restore = false;
        r.session.setCycleSettings(s);
        r.session.setRange(2, 9);
        CycleUser user;
        user.askVerdict = [](const VerdictQuestion&) { return std::uint8_t{0}; };
        QVERIFY(r.session.runCycle(user).ran);
        QVERIFY(ReadAll(a) != Bytes16());
        QVERIFY(r.mainWindow.codeSample->toPlainText() != asOpened);
        if (how == "open") {
            r.boxes.answers.push_back(BoxAnswer::Yes);
            r.mainWindow.openFile();  // no answer queued: the file choice is cancelled
        } else if (how == "command") {
            r.mainWindow.restoreFile();
        } else {
            r.session.restoreWholeFile();
        }
        QCOMPARE(ReadAll(a), Bytes16());
        QCOMPARE(r.mainWindow.codeSample->toPlainText(), asOpened);
    }

    // Whatever changes the session's range and settings, the controls show it;
    // an edit of a control reaches the session and stays as typed.
    void controlsFollowTheSession() {
        Rig r;
        r.Open(Make("follow.bin", QByteArray(300, 'f')));
        const CycleSettings s{.everyNth = false,
                              .interval = 9,
                              .filter = {ValueFilter::Single, 0x20, 0x30, 0x42},
                              .rule = {ReplaceRule::Sequence, 2, 0x55, 0x0A, 0x0C},
                              .restore = false,
                              .autoAdvance = true};
        r.session.setCycleSettings(s);
        r.session.setRange(0x21, 0x87);
        MainWindow& w = r.mainWindow;
        QCOMPARE(w.rangeFirst->text(), QStringLiteral("21"));
        QCOMPARE(w.rangeLast->text(), QStringLiteral("87"));
        QVERIFY(!w.intervalCheck->isChecked());
        QCOMPARE(w.interval->text(), QStringLiteral("9"));
        QCOMPARE(w.intervalLabel->text(), QStringLiteral("-ым байтом"));
        QVERIFY(w.singleValueFilter->isChecked());
        QVERIFY(!w.rangeFilter->isChecked());
        QCOMPARE(w.filterLow->text(), QStringLiteral("20"));
        QCOMPARE(w.filterHigh->text(), QStringLiteral("30"));
        QCOMPARE(w.filterValue->text(), QStringLiteral("42"));
        QVERIFY(w.sequenceRule->isChecked());
        QVERIFY(!w.increaseRule->isChecked());
        QCOMPARE(w.amount->text(), QStringLiteral("2"));
        QCOMPARE(w.constantValue->text(), QStringLiteral("55"));
        QCOMPARE(w.sequenceStart->text(), QStringLiteral("A"));
        QCOMPARE(w.sequenceEnd->text(), QStringLiteral("C"));
        QVERIFY(!w.restoreCheck->isChecked());
        QVERIFY(w.autoAdvanceCheck->isChecked());
        QCOMPARE(r.session.cycleSettings(), s);

        // Typed digit by digit: each reaches the session, none is written back over.
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.rangeLast->setFocus();
        w.rangeLast->selectAll();
        QTest::keyClicks(w.rangeLast, QStringLiteral("10e"));
        QCOMPARE(w.rangeLast->text(), QStringLiteral("10E"));
        QCOMPARE(w.rangeLast->cursorPosition(), 3);
        QCOMPARE(r.session.range(), (IndexRange{0x21, 0x10E}));
        QTest::mouseClick(w.randomRule, Qt::LeftButton);
        QCOMPARE(r.session.cycleSettings().rule.kind, ReplaceRule::Random);
        QCOMPARE(r.session.cycleSettings().filter.kind, ValueFilter::Single);
    }

    // The close box and "Выход" close the window alike, the question included.
    void closeQuestion_data() {
        QTest::addColumn<bool>("viaExit");
        QTest::addColumn<QString>("state");  // none, unchanged, changed, broken
        QTest::addColumn<BoxAnswer>("answer");
        QTest::addColumn<bool>("closes");
        // Read only for the states "unchanged" and "changed". With no file there is nothing to
        // restore, and for "broken" the path holds a folder, so the boxes are checked instead.
        QTest::addColumn<bool>("restored");
        // Each state appears once per way of closing, which gives twelve rows. The way goes into
        // the row name because row names must differ for a failure to be traced.
        for (bool viaExit : {false, true}) {
            const char* how = viaExit ? "Выход" : "close box";
            QTest::addRow("%s: no file", how) << viaExit << "none" << BoxAnswer::Cancel << true << false;
            QTest::addRow("%s: unchanged file", how)
                << viaExit << "unchanged" << BoxAnswer::Cancel << true << true;
            QTest::addRow("%s: changed, yes", how) << viaExit << "changed" << BoxAnswer::Yes << true << true;
            QTest::addRow("%s: changed, no", how) << viaExit << "changed" << BoxAnswer::No << true << false;
            QTest::addRow("%s: changed, cancel", how)
                << viaExit << "changed" << BoxAnswer::Cancel << false << false;
            QTest::addRow("%s: restore fails", how)
                << viaExit << "broken" << BoxAnswer::Yes << false << false;
        }
    }
    void closeQuestion() {
        QFETCH(bool, viaExit);
        QFETCH(QString, state);
        QFETCH(BoxAnswer, answer);
        QFETCH(bool, closes);
        QFETCH(bool, restored);
        Rig r;
        const QString a = Make("keep.bin", Bytes16());
        if (state != "none") r.Open(a);
        if (state == "changed") QVERIFY(WriteAll(a, QByteArray(16, 'x')));
        // The file was opened first, so the window still holds its content and finds the disk
        // different. The write then fails, which leads to the second box.
        if (state == "broken") {  // a folder in the file's place cannot be rewritten
            QVERIFY(QFile::remove(a));
            QVERIFY(QDir().mkdir(a));
        }
        const bool asks = state == "changed" || state == "broken";
        // Queued for every row, including those that must not ask. There it stays unused, and the
        // check on the shown boxes proves that no question came up.
        r.boxes.answers.push_back(answer);
        r.mainWindow.show();
        // Triggering an action returns nothing, so on that way only the visibility tells whether
        // the window closed. close() also reports whether the close was accepted.
        if (viaExit)
            r.mainWindow.exitAction->trigger();
        else
            QCOMPARE(r.mainWindow.close(), closes);
        QCOMPARE(r.mainWindow.isVisible(), !closes);
        QCOMPARE(r.boxes.shown.isEmpty(), !asks);
        if (asks) {
            QCOMPARE(r.boxes.shown[0].kind, BoxKind::Confirmation);
            QCOMPARE(r.boxes.shown[0].text,
                     QStringLiteral("При проверке в файле на диске обнаружены изменения. "
                                    "Хотите, чтобы программа перед закрытием восстановила его?"));
        }
        if (state == "broken") {
            // The question comes first and the failure message second. The window must stay open
            // then, as the row's closes value says, so the user does not lose the chance to
            // restore the file.
            QCOMPARE(r.boxes.shown.size(), 2);
            QCOMPARE(r.boxes.shown[1].kind, BoxKind::ApplicationError);
        } else if (state != "none") {
            // Compares two booleans, so one line covers both outcomes: after No or Cancel the
            // sixteen 'x' bytes must still be there, after Yes the original content must be back.
            QCOMPARE(ReadAll(a) == Bytes16(), restored);
        }
    }

    void hexDecShortcutTwice() {
        Rig r;
        r.Open(Make("big.bin", QByteArray(5000, 'z')));
        r.mainWindow.show();
        QVERIFY(QTest::qWaitForWindowActive(&r.mainWindow));
        QLabel* labels[] = {r.mainWindow.rangeFirstUnit, r.mainWindow.rangeLastUnit,
                            r.mainWindow.advanceLengthUnit};
        const QStringList start = {labels[0]->text(), labels[1]->text(), labels[2]->text(),
                                   r.mainWindow.numberBaseAction->text()};
        const QImage hexCaption = r.Grab(r.mainWindow.mapViews->BarCanvas())
                                      .copy(r.mainWindow.mapViews->BarPanel()->width() - 28, 1, 28, 11);

        QTest::keyClick(&r.mainWindow, Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(r.session.showHex(), false);
        const QStringList dec = {labels[0]->text(), labels[1]->text(), labels[2]->text(),
                                 r.mainWindow.numberBaseAction->text()};
        QCOMPARE(dec, (QStringList{"d   по", "d", "d  байт", "Перевести адреса в 16-ную систему счисления"}));
        QCOMPARE(r.mainWindow.rangeLast->Value(), 4096);
        QCOMPARE(r.mainWindow.rangeLast->text(), QStringLiteral("4096"));
        QCOMPARE(r.mainWindow.advanceLength->text(), QStringLiteral("4096"));
        QCOMPARE(r.mainWindow.filterHigh->text(), QStringLiteral("EF"));  // value fields stay hexadecimal
        const QImage decCaption = r.Grab(r.mainWindow.mapViews->BarCanvas())
                                      .copy(r.mainWindow.mapViews->BarPanel()->width() - 28, 1, 28, 11);
        QVERIFY(decCaption != hexCaption);

        QTest::keyClick(&r.mainWindow, Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(r.session.showHex(), true);
        QCOMPARE((QStringList{labels[0]->text(), labels[1]->text(), labels[2]->text(),
                              r.mainWindow.numberBaseAction->text()}),
                 start);
        QCOMPARE(r.mainWindow.rangeLast->text(), QStringLiteral("1000"));
        QCOMPARE(r.Grab(r.mainWindow.mapViews->BarCanvas())
                     .copy(r.mainWindow.mapViews->BarPanel()->width() - 28, 1, 28, 11),
                 hexCaption);
    }

    void hintSwitch_data() {
        QTest::addColumn<QString>("widget");
        QTest::newRow("index field") << "rangeFirst";
        QTest::newRow("wrapped check box") << "autoAdvanceCheck";
        QTest::newRow("bar view shows its panel's hint") << "barCanvas";
    }
    void hintSwitch() {
        QFETCH(QString, widget);
        Rig r;
        r.mainWindow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&r.mainWindow));
        QWidget* w = widget == "rangeFirst"         ? static_cast<QWidget*>(r.mainWindow.rangeFirst)
                     : widget == "autoAdvanceCheck" ? static_cast<QWidget*>(r.mainWindow.autoAdvanceCheck)
                                                    : r.mainWindow.mapViews->BarCanvas();
        const QString hint =
            widget == "barCanvas" ? r.mainWindow.mapViews->BarPanel()->toolTip() : w->toolTip();
        QVERIFY(!hint.isEmpty());
        const auto ask = [w] {
            QHelpEvent e(QEvent::ToolTip, QPoint(4, 4), w->mapToGlobal(QPoint(4, 4)));
            QApplication::sendEvent(w, &e);
        };
        QToolTip::hideText();
        QTRY_VERIFY(!QToolTip::isVisible());
        ask();
        QVERIFY(!QToolTip::isVisible());
        QVERIFY(!r.mainWindow.hintsOn());

        r.mainWindow.switchHints();
        QCOMPARE(r.mainWindow.hintsAction->text(), QStringLiteral("Отключить всплывающие подсказки"));
        ask();
        QVERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), hint);

        r.mainWindow.switchHints();
        QCOMPARE(r.mainWindow.hintsAction->text(), QStringLiteral("Включить всплывающие подсказки"));
        QTRY_VERIFY(!QToolTip::isVisible());
        ask();
        QVERIFY(!QToolTip::isVisible());
    }

    // The ending follows the Russian ordinal: a number ending in 3 takes "-им", with 13 as the
    // exception, and the other rows take "-ым". Thus 3 and 23 go together, while 13 stands with 4
    // and 22.
    void intervalLabel_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("label");
        QTest::newRow("3") << "3"
                           << "-им байтом";
        QTest::newRow("23") << "23"
                            << "-им байтом";
        QTest::newRow("13") << "13"
                            << "-ым байтом";
        QTest::newRow("4") << "4"
                           << "-ым байтом";
        QTest::newRow("22") << "22"
                            << "-ым байтом";
    }
    void intervalLabel() {
        QFETCH(QString, typed);
        QFETCH(QString, label);
        Rig r;
        // A placeholder that matches no expected ending, so a label that typing did not update
        // cannot pass.
        r.mainWindow.intervalLabel->setText("?");
        // Makes the first key replace the old number instead of adding to it. For "23" the field
        // passes through 2, so the label must follow the final content and not the first digit.
        r.mainWindow.interval->selectAll();
        QTest::keyClicks(r.mainWindow.interval, typed);
        QCOMPARE(r.mainWindow.interval->Value(), typed.toInt());
        QCOMPARE(r.mainWindow.intervalLabel->text(), label);
    }

    // The ticks stand 12 characters apart, under the separators of the sample.
    void ticksUnderMemo() {
        Rig r;
        r.mainWindow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&r.mainWindow));
        const QImage client = r.Grab(r.mainWindow.client);
        const QColor grey = Bgr(0x00808080);
        for (int x : {49, 133, 217}) {
            for (int y = 621; y <= 624; ++y) QCOMPARE(client.pixelColor(x, y), grey);
            QVERIFY(client.pixelColor(x, 620) != grey);
            QVERIFY(client.pixelColor(x, 625) != grey);
            QVERIFY(client.pixelColor(x + 1, 622) != grey);
        }
        r.mainWindow.codeSample->setPlainText(QStringLiteral("     |           |           |"));
        const QImage memo = r.Grab(r.mainWindow.codeSample);
        // The darkest column of each separator's glyph is the tick's column.
        for (int tick : {41, 125, 209}) {
            int darkest = -1;
            int darkestValue = 256;
            for (int x = tick - 3; x <= tick + 3; ++x)
                for (int y = 0; y < memo.height(); ++y)
                    if (const int v = memo.pixelColor(x, y).red(); v < darkestValue) {
                        darkestValue = v;
                        darkest = x;
                    }
            QCOMPARE(darkest, tick);
        }
    }

    void viewsAfterOpen() {
        Rig r;
        r.Open(Make("view.bin", QByteArray(1000, 'v')));
        QWidget* bar = r.mainWindow.mapViews->BarCanvas();
        const int B = r.mainWindow.mapViews->CurrentBarHeight();
        QCOMPARE(B, 600);
        const QImage img = r.Grab(bar);
        QCOMPARE(img.pixelColor(48, 9), kGrey);
        QCOMPARE(img.pixelColor(48, B + 7), kGrey);
        QCOMPARE(img.pixelColor(48, B + 8), QColor(Qt::black));
        QCOMPARE(img.pixelColor(7, 9), kMark);
        QCOMPARE(img.pixelColor(7, B + 7), kMark);
        QVERIFY(img.pixelColor(7, B + 9) != kMark);
        const QImage list = r.Grab(r.mainWindow.mapViews->ListCanvas());
        QCOMPARE(list.pixelColor(48, 25), kGrey);
        QCOMPARE(list.pixelColor(7, 25), kMark);
    }

    void mapClicks_data() {
        QTest::addColumn<bool>("onBar");
        QTest::addColumn<int>("section");
        QTest::addColumn<bool>("fileOpen");
        QTest::addColumn<QString>("sample");  // each line of codeSample after the first click
        QTest::newRow("list") << false << 1 << true << "22 33|44 55 66|77 88 99 AA BB CC DD EE FF";
        QTest::newRow("bar") << true << 2 << true << "55 66|77 88 99 AA BB CC DD EE FF";
        QTest::newRow("list, no file open") << false << 2 << false << QString();
    }
    void mapClicks() {
        QFETCH(bool, onBar);
        QFETCH(int, section);
        QFETCH(bool, fileOpen);
        QFETCH(QString, sample);
        Rig r;
        if (fileOpen) r.Open(Make("map.bin", Bytes16()));
        r.session.changeMap(MapChange::Verdict, [&](SectionMap& m) {
            if (!fileOpen) m.InitialMap(16);
            m.MergeVerdict(4, 6, 1);  // sections 0..3, 4..6, 7..15
            m.CurrentSection = 0;
        });
        const QString memo = r.mainWindow.codeSample->toPlainText();
        const int y =
            onBar ? (r.mainWindow.mapViews->BarRow(section) + r.mainWindow.mapViews->BarRow(section + 1)) / 2
                  : 8 + 34 * section + 17;
        QWidget* view = onBar ? r.mainWindow.mapViews->BarCanvas() : r.mainWindow.mapViews->ListCanvas();
        r.mainWindow.rangeFirst->SetValue(0);
        r.mainWindow.rangeLast->SetValue(0);

        QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(40, y));
        QCOMPARE(r.map.CurrentSection, section);
        QCOMPARE(r.mainWindow.codeSample->toPlainText(), fileOpen ? sample + "\n" + sample : memo);
        QCOMPARE(r.mainWindow.rangeFirst->Value(), 0);
        QCOMPARE(r.Grab(onBar ? r.mainWindow.mapViews->BarCanvas() : r.mainWindow.mapViews->ListCanvas())
                     .pixelColor(7, onBar ? y : 8 + 34 * section + 17),
                 kMark);

        QTest::mouseClick(view, Qt::RightButton, {}, QPoint(40, y));
        QCOMPARE(r.map.CurrentSection, section);
        if (fileOpen) {
            QCOMPARE(r.mainWindow.rangeFirst->Value(), r.map.Diagram[section].Start);
            QCOMPARE(r.mainWindow.rangeLast->Value(), r.map.Diagram[section + 1].Start - 1);
        }
        QVERIFY(r.boxes.shown.isEmpty());
    }

    void sizeLimits_data() {
        QTest::addColumn<QSize>("asked");
        QTest::newRow("smaller") << QSize(300, 200);
        QTest::newRow("wider and taller") << QSize(900, 800);
        QTest::newRow("taller") << QSize(646, 1000);
    }
    void sizeLimits() {
        QFETCH(QSize, asked);
        Rig r;
        r.Open(Make("size.bin", QByteArray(100, 's')));
        r.mainWindow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&r.mainWindow));
        r.mainWindow.resize(asked);
        QTRY_COMPARE(r.mainWindow.client->width(), 646);
        QTRY_COMPARE(r.mainWindow.client->height(), std::max(625, asked.height() - r.mainWindow.client->y()));
        const int h = r.mainWindow.client->height() - 5;
        QCOMPARE(r.mainWindow.mapViews->ListPanel()->height(), h);
        QCOMPARE(r.mainWindow.mapViews->BarPanel()->height(), h);
        const int B = r.mainWindow.mapViews->CurrentBarHeight();
        QCOMPARE(B, (h - 14) / 20 * 20);
        QCOMPARE(r.mainWindow.mapViews->BarRow(1), B + 8);  // the end entry sits on the frame row
    }

    // Every caption fits its place and no control reaches under another.
    void controlsFitTheirPlaces() {
        Rig r;
        for (QWidget* holder : std::initializer_list<QWidget*>{
                 r.mainWindow.rangeGroup, r.mainWindow.advancePanel, r.mainWindow.filterGroup,
                 r.mainWindow.ruleGroup, r.mainWindow.client}) {
            QList<QWidget*> kids;
            for (QObject* o : holder->children())
                if (auto* w = qobject_cast<QWidget*>(o); w && !w->isHidden()) kids << w;
            for (qsizetype i = 0; i < kids.size(); ++i) {
                QWidget* w = kids[i];
                for (qsizetype j = i + 1; j < kids.size(); ++j)
                    QVERIFY2(!w->geometry().intersects(kids[j]->geometry()),
                             qPrintable(w->objectName() + w->metaObject()->className() + " / " +
                                        kids[j]->metaObject()->className()));
                QString text;
                QRect room = w->rect();
                if (auto* b = qobject_cast<QAbstractButton*>(w)) {
                    text = b->text();
                    QStyleOptionButton o;
                    o.initFrom(b);
                    o.text = text;
                    const auto element = qobject_cast<QPushButton*>(b)    ? QStyle::SE_PushButtonContents
                                         : qobject_cast<QRadioButton*>(b) ? QStyle::SE_RadioButtonContents
                                                                          : QStyle::SE_CheckBoxContents;
                    room = b->style()->subElementRect(element, &o, b);
                } else if (auto* l = qobject_cast<QLabel*>(w); l && !l->wordWrap()) {
                    text = l->text();
                }
                if (text.isEmpty()) continue;
                const QFontMetrics fm(w->font());
                const QRect ink =
                    w == r.mainWindow.autoAdvanceCheck
                        ? fm.boundingRect(QRect(0, 0, room.width(), 1000), Qt::TextWordWrap, text)
                        : fm.tightBoundingRect(text);
                // The wrapped caption takes its two lines; everything else one.
                const int lines = w == r.mainWindow.autoAdvanceCheck ? 2 : 1;
                QVERIFY2(ink.right() < room.width() && ink.height() <= lines * fm.height(),
                         qPrintable(text + QString(": %1 px in %2").arg(ink.right() + 1).arg(room.width())));
            }
        }
    }

    void settingsReachTheSession_data() {
        QTest::addColumn<QString>("filter");  // radio button of the value filter
        QTest::addColumn<QString>("rule");
        QTest::addColumn<bool>("interval");
        QTest::addColumn<int>("filterValue");
        QTest::addColumn<int>("low");
        QTest::addColumn<int>("high");
        QTest::addColumn<int>("ruleIndex");
        QTest::newRow("start settings")
            << "rangeFilter"
            << "increaseRule" << true << -1 << 0x10 << 0xEF << int(ReplaceRule::Increase);
        QTest::newRow("all bytes, decrease")
            << "allBytesFilter"
            << "decreaseRule" << false << -1 << 0 << 255 << int(ReplaceRule::Decrease);
        QTest::newRow("single value, constant")
            << "singleValueFilter"
            << "constantRule" << true << 0x42 << 0x42 << 0x42 << int(ReplaceRule::Constant);
        QTest::newRow("range, sequence")
            << "rangeFilter"
            << "sequenceRule" << false << -1 << 0x10 << 0xEF << int(ReplaceRule::Sequence);
        QTest::newRow("all bytes, chaos")
            << "allBytesFilter"
            << "randomRule" << true << -1 << 0 << 255 << int(ReplaceRule::Random);
    }
    void settingsReachTheSession() {
        QFETCH(QString, filter);
        QFETCH(QString, rule);
        QFETCH(bool, interval);
        QFETCH(int, filterValue);
        QFETCH(int, low);
        QFETCH(int, high);
        QFETCH(int, ruleIndex);
        Rig r;
        r.Open(Make("settings.bin", QByteArray(300, 's')));
        r.mainWindow.rangeFirst->SetValue(0x21);
        r.mainWindow.rangeLast->SetValue(0x87);
        r.mainWindow.interval->SetValue(7);
        r.mainWindow.intervalCheck->setChecked(interval);
        const std::map<QString, QRadioButton*> radios = {
            {"rangeFilter", r.mainWindow.rangeFilter},
            {"allBytesFilter", r.mainWindow.allBytesFilter},
            {"singleValueFilter", r.mainWindow.singleValueFilter},
            {"increaseRule", r.mainWindow.increaseRule},
            {"decreaseRule", r.mainWindow.decreaseRule},
            {"constantRule", r.mainWindow.constantRule},
            {"sequenceRule", r.mainWindow.sequenceRule},
            {"randomRule", r.mainWindow.randomRule}};
        radios.at(filter)->setChecked(true);
        radios.at(rule)->setChecked(true);
        if (filterValue >= 0) r.mainWindow.filterValue->SetValue(filterValue);
        r.mainWindow.amount->SetValue(3);
        r.mainWindow.constantValue->SetValue(0x55);
        r.mainWindow.sequenceStart->SetValue(0x0A);
        r.mainWindow.sequenceEnd->SetValue(0x0C);

        const CorruptionSettings s = r.session.corruptionSettings();
        QCOMPARE(s.First, 0x21);
        QCOMPARE(s.Last, 0x87);
        QCOMPARE(s.Interval, interval ? 7 : 0);
        QCOMPARE(int(s.ValueLow), low);
        QCOMPARE(int(s.ValueHigh), high);
        QCOMPARE(s.Filter, filter == "rangeFilter"      ? ValueFilter::Range
                           : filter == "allBytesFilter" ? ValueFilter::All
                                                        : ValueFilter::Single);
        QCOMPARE(int(s.Rule), ruleIndex);
        QCOMPARE(int(s.Amount), 3);
        QCOMPARE(int(s.ConstantValue), 0x55);
        QCOMPARE(int(s.SequenceStart), 0x0A);
        QCOMPARE(int(s.SequenceEnd), 0x0C);
    }

    // The two lengths lie on either side of the limit. It applies to the pattern window only; the
    // frequency window must open for both files.
    void analysersNeedSixteenBytes_data() {
        QTest::addColumn<int>("length");
        QTest::newRow("15 bytes") << 15;
        QTest::newRow("16 bytes") << 16;
    }
    void analysersNeedSixteenBytes() {
        QFETCH(int, length);
        Rig r;
        PatternWindow& patternWindow = r.AddPatternWindow();
        FrequencyWindow& frequencyWindow = r.AddFrequencyWindow();
        r.Open(Make("short.bin", QByteArray(length, 'q')));
        QStringList shownTitles;
        // Opening a window blocks in its modal event loop, so the closing must be arranged before
        // the call. The zero timer fires inside that loop, notes the title and rejects the dialog,
        // which lets the call return.
        const auto closeWhenShown = [&shownTitles] {
            QTimer::singleShot(0, [&shownTitles] {
                if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                    shownTitles << d->windowTitle();
                    d->reject();
                }
            });
        };
        closeWhenShown();
        r.mainWindow.openPatternWindow();
        // With 15 bytes no pattern window comes up, so the first timer may still be waiting and
        // fire together with this one. Whichever runs first rejects the dialog; the other then
        // finds no modal window and adds no second title.
        closeWhenShown();
        r.mainWindow.openFrequencyWindow();
        QStringList expected;
        if (length >= 16) expected << patternWindow.windowTitle();
        expected << frequencyWindow.windowTitle();
        // Comparing the whole list checks the order too and shows that neither window appeared
        // more than once.
        QCOMPARE(shownTitles, expected);
        QCOMPARE(r.boxes.shown.size(), length < 16 ? 1 : 0);
        if (length < 16)
            QCOMPARE(r.boxes.shown[0].text,
                     QStringLiteral(
                         "Данная подпрограмма находит в изучаемом файле простейшие закономерности длиной "
                         "не менее 16 байтов. Поэтому применять её к файлам длиной менее 16 символов "
                         "бессмысленно."));
    }

    // The items added at the ends of "Файл" and "Прочее", and their shortcuts.
    void addedMenuItems() {
        Rig r;
        MainWindow& w = r.mainWindow;
        const QList<QAction*> file = w.fileMenu->actions();
        QVERIFY(file.size() >= 2);
        QCOMPARE(file.last(), w.exitAction);
        QVERIFY(file[file.size() - 2]->isSeparator());
        QCOMPARE(w.exitAction->text(), QStringLiteral("Выход"));
        QVERIFY(w.exitAction->shortcut().isEmpty());
        // "Поиск" after "Анализаторы": the hunt, the split, then the map's history.
        const QList<QAction*> menus = w.menuBar()->actions();
        QCOMPARE(menus.indexOf(w.huntMenu->menuAction()), menus.indexOf(w.analysersMenu->menuAction()) + 1);
        const QList<QAction*> hunt = w.huntMenu->actions();
        QCOMPARE(hunt.size(), 5);
        QCOMPARE(hunt[0], w.huntAction);
        QCOMPARE(hunt[1], w.splitSectionAction);
        QVERIFY(hunt[2]->isSeparator());
        QCOMPARE(hunt[3], w.undoMapAction);
        QCOMPARE(hunt[4], w.redoMapAction);
        QCOMPARE(w.huntAction->text(), QStringLiteral("Автоматический поиск…"));
        QCOMPARE(w.huntAction->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_H));
        // "Прочее": the number base and the hints, the program, "О программе" last.
        const QList<QAction*> other = w.otherMenu->actions();
        QCOMPARE(other.size(), 6);
        QCOMPARE(other[0], w.numberBaseAction);
        QCOMPARE(other[1], w.hintsAction);
        QVERIFY(other[2]->isSeparator());
        QCOMPARE(other[3], w.externalProgramAction);
        QVERIFY(other[4]->isSeparator());
        QCOMPARE(other[5], w.aboutAction);
        QCOMPARE(w.externalProgramAction->text(), QStringLiteral("Внешняя программа…"));
        QCOMPARE(w.splitSectionAction->text(), QStringLiteral("Разбить участок на части…"));
        QCOMPARE(w.splitSectionAction->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_D));
        QCOMPARE(w.numberBaseAction->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
        // Splitting and the hunt need a file; the program's settings do not.
        QVERIFY(!w.splitSectionAction->isEnabled());
        QVERIFY(!w.huntAction->isEnabled());
        QVERIFY(w.externalProgramAction->isEnabled());
        r.Open(Make("a.bin", Bytes16()));
        QVERIFY(w.splitSectionAction->isEnabled());
        QVERIFY(w.huntAction->isEnabled());
    }

    void aboutBox() {
        Rig r;
        r.mainWindow.showAbout();
        QCOMPARE(r.boxes.shown.size(), 1);
        QCOMPARE(r.boxes.shown[0].kind, BoxKind::Information);
        // The text uses \r as its line break, as the other messages do. All seven lines are
        // counted, but only the first three are compared word for word.
        const QStringList lines = r.boxes.shown[0].text.split('\r');
        QCOMPARE(lines.size(), 7);
        QCOMPARE(lines.mid(0, 3),
                 (QStringList{"Название:\t\tТарвис", "Версия:\t\t\t1.0", "Дата создания:\tмарт 2009"}));
    }
};

// Supplies main with a QApplication, which the widgets need. The generated moc code is included
// after the class because the class is declared in this source and not in a header.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
