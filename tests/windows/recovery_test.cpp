// Recovery through the real windows: a run of them killed with the question
// dialog open, then the next run's questions and what its answers do.
// lib
#include "core/study_file.h"
#include "sectionmap/section_map.h"
#include "session/termination_signals.h"
#include "tests/windows/app_fixture.h"
#include "ui/windows/main_window.h"
#include "ui/windows/question_dialog.h"
#include "ui/views/hex_edit.h"
// Qt
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
// Std
#include <functional>
#include <memory>
// POSIX
#include <csignal>
#include <stdio.h>
#include <unistd.h>

using namespace tarvis;
using namespace tarvis::ui;
using namespace tarvis::ui::testing;

namespace {

// The application's windows with the question dialog, none of them shown.
struct Rig : App {
    Rig() { AddQuestionDialog(); }
    // Runs one cycle; a question dialog that comes up is closed at once,
    // after whileOpen has run.
    bool CycleShowsDialog(const std::function<void()>& whileOpen = nullptr) {
        bool shown = false;
        QTimer::singleShot(0, questionDialog.get(), [&] {
            if (questionDialog->isVisible()) {
                shown = true;
                if (whileOpen) whileOpen();
                questionDialog->reject();
            }
        });
        mainWindow.corruptRange();
        QCoreApplication::processEvents();
        return shown;
    }
    // The bytes the open read, which the run takes for the originals.
    QByteArray OpenedBytes() const {
        return QByteArray(reinterpret_cast<const char*>(study.OriginalBytes.data()), study.Length());
    }
};

}  // namespace

class RecoveryTest : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir;
    QString path;
    QByteArray original;

    // Kills a run of the windows while its question dialog is open.
    bool KillWithDialogOpen(int first, int last) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QStringLiteral(DIALOG_CHILD_PATH), {path, QString::number(first), QString::number(last)});
        if (!child.waitForStarted(10000)) return false;
        QByteArray out;
        while (!out.contains("dialog open") && child.state() == QProcess::Running &&
               child.waitForReadyRead(20000))
            out += child.readAllStandardOutput();
        const bool reached = out.contains("dialog open");
        child.kill();  // SIGKILL
        child.waitForFinished(10000);
        return reached;
    }

private slots:
    void init() {
        // A journal folder of each test's own, so no test sees another's records.
        dir = std::make_unique<QTemporaryDir>();
        qputenv("XDG_STATE_HOME", dir->filePath(QStringLiteral("state")).toLocal8Bit());
        path = dir->filePath(QStringLiteral("cart image.nes"));
        original.resize(8192);
        for (int i = 0; i < original.size(); ++i) original[i] = char(i * 13 + 1);
        QVERIFY(WriteAll(path, original));
    }

    void killedWithTheDialogOpen_data() {
        QTest::addColumn<int>("answer");  // BoxAnswer
        QTest::addColumn<bool>("restored");
        QTest::addColumn<bool>("askedAgain");
        QTest::newRow("Yes puts the bytes back") << int(BoxAnswer::Yes) << true << false;
        QTest::newRow("No keeps the file as it is") << int(BoxAnswer::No) << false << false;
        QTest::newRow("Cancel asks again next time") << int(BoxAnswer::Cancel) << false << true;
    }
    void killedWithTheDialogOpen() {
        QFETCH(int, answer);
        QFETCH(bool, restored);
        QFETCH(bool, askedAgain);
        QVERIFY(KillWithDialogOpen(0x10, 0x1F));
        const QByteArray corrupted = ReadAll(path);
        QVERIFY(corrupted != original);

        Rig app;
        app.boxes.answers.push_back(BoxAnswer(answer));
        app.mainWindow.recoverOrphans();
        QCOMPARE(app.boxes.shown.size(), 1);
        QCOMPARE(app.boxes.shown[0].kind, BoxKind::Confirmation);
        QCOMPARE(
            app.boxes.shown[0].text,
            QStringLiteral("Работа программы с файлом \r'") + QFileInfo(path).canonicalFilePath() +
                QStringLiteral("'\rбыла прервана, когда участок с 10 h по 1F h был изменён. Восстановить "
                               "исходные байты участка?\r«Нет» оставит файл как есть и навсегда забудет "
                               "исходные байты, «Отмена» отложит решение до следующего раза."));
        QCOMPARE(ReadAll(path), restored ? original : corrupted);

        Rig next;
        next.mainWindow.recoverOrphans();
        QCOMPARE(next.boxes.shown.size(), askedAgain ? 1 : 0);
    }

    void theOpenRecoversBeforeItReads() {
        QVERIFY(KillWithDialogOpen(0, 0x0FFF));
        Rig app;
        app.boxes.answers.push_back(BoxAnswer::Yes);
        app.Open(path);
        QCOMPARE(app.boxes.shown.size(), 1);
        QVERIFY(app.study.IsOpen());
        QCOMPARE(app.OpenedBytes(), original);
        QVERIFY(!app.study.IsFileChanged());
    }

    void aRangeBackToItsBytesIsForgottenSilently() {
        QVERIFY(KillWithDialogOpen(0x100, 0x1FF));
        QVERIFY(WriteAll(path, original));
        Rig app;
        app.mainWindow.recoverOrphans();
        QVERIFY(app.boxes.shown.isEmpty());
        Rig next;
        next.mainWindow.recoverOrphans();
        QVERIFY(next.boxes.shown.isEmpty());
        QCOMPARE(ReadAll(path), original);
    }

    void aRangeChangedSinceIsOnlyWrittenWithConsent_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("written");
        QTest::newRow("Yes") << int(BoxAnswer::Yes) << true;
        QTest::newRow("No") << int(BoxAnswer::No) << false;
    }
    void aRangeChangedSinceIsOnlyWrittenWithConsent() {
        QFETCH(int, answer);
        QFETCH(bool, written);
        QVERIFY(KillWithDialogOpen(0x100, 0x1FF));
        QByteArray edited = ReadAll(path);
        edited[0x180] = char(0x77 ^ edited[0x180]);  // another tool's edit
        QVERIFY(WriteAll(path, edited));
        Rig app;
        app.boxes.answers.push_back(BoxAnswer(answer));
        app.mainWindow.recoverOrphans();
        QCOMPARE(app.boxes.shown.size(), 1);
        QVERIFY(app.boxes.shown[0].text.endsWith(QStringLiteral(
            "была прервана, и теперь участок с 100 h по 1FF h содержит не те байты, что она записала. "
            "Всё равно записать в него исходные байты?\r«Нет» оставит файл как есть и навсегда забудет "
            "исходные байты, «Отмена» отложит решение до следующего раза.")));
        QByteArray expected = edited;
        if (written) expected.replace(0x100, 0x100, original.mid(0x100, 0x100));
        QCOMPARE(ReadAll(path), expected);
    }

    // Cancel leaves the decision for later: the file stays closed, the file
    // open before stays open, and the question comes back at the next open.
    void cancelAtTheOpenLeavesTheFileClosed() {
        const QString other = dir->filePath(QStringLiteral("other.nes"));
        QVERIFY(WriteAll(other, QByteArray(100, 'o')));
        QVERIFY(KillWithDialogOpen(0x10, 0x1F));
        const QByteArray corrupted = ReadAll(path);
        Rig app;
        app.Open(other);
        QVERIFY(app.study.IsOpen());
        app.boxes.answers.push_back(BoxAnswer::Cancel);
        app.Open(path);
        QCOMPARE(app.boxes.shown.size(), 1);
        QCOMPARE(QString::fromStdString(app.study.StudyFileName), other);
        QCOMPARE(ReadAll(path), corrupted);

        app.boxes.answers.push_back(BoxAnswer::Yes);
        app.Open(path);
        QCOMPARE(app.boxes.shown.size(), 2);
        QVERIFY(app.study.IsOpen());
        QCOMPARE(app.OpenedBytes(), original);
        QCOMPARE(ReadAll(path), original);
    }

    // Another program's edit in a range the question dialog left corrupted:
    // the restore writes nothing and offers to load the file again; a reload
    // first puts back the parts that still hold the program's own bytes.
    void anotherProgramsEditBeforeTheRestore_data() {
        QTest::addColumn<int>("answer");
        QTest::newRow("Reload") << int(BoxAnswer::Yes);
        QTest::newRow("Keep") << int(BoxAnswer::No);
    }
    void anotherProgramsEditBeforeTheRestore() {
        QFETCH(int, answer);
        Rig app;
        app.Open(path);
        QVERIFY(app.study.IsOpen());
        app.mainWindow.rangeFirst->SetValue(0);
        app.mainWindow.rangeLast->SetValue(0x1FFF);  // two blocks of the journal's judgement
        app.boxes.answers.push_back(BoxAnswer(answer));
        QByteArray whileOpen;
        QVERIFY(app.CycleShowsDialog([&] {
            whileOpen = ReadAll(path);
            whileOpen[0x1800] = char(whileOpen[0x1800] ^ 0x77);  // a hex editor's change in the second
            QVERIFY(WriteAll(path, whileOpen));
        }));
        QCOMPARE(app.boxes.shown.size(), 1);
        QCOMPARE(app.boxes.shown[0].kind, BoxKind::Confirmation);
        QCOMPARE(app.boxes.shown[0].text,
                 QStringLiteral("Файл \r'") + path +
                     QStringLiteral("'\rзаменён или изменён другой программой после загрузки. Ничего не "
                                    "записано. Загрузить файл заново?"));
        QByteArray expected = whileOpen;
        if (answer == int(BoxAnswer::Yes)) expected.replace(0, 0x1000, original.left(0x1000));
        QCOMPARE(ReadAll(path), expected);
        if (answer == int(BoxAnswer::Yes)) {
            QCOMPARE(app.OpenedBytes(), expected);
        }
    }

    // A termination signal while the question dialog waits: the range goes
    // back even when the cycle would have left it corrupted, the record goes,
    // and the dialog's wait ends.
    void aSignalWithTheDialogOpenPutsTheRangeBack() {
        TerminationSignals termination;
        QVERIFY(termination.installed());
        Rig app;
        app.mainWindow.endInOrderOn(termination);
        app.Open(path);
        QVERIFY(app.study.IsOpen());
        app.mainWindow.restoreCheck->setChecked(false);
        bool corruptedMeanwhile = false;
        bool hung = false;
        QTimer::singleShot(0, app.questionDialog.get(), [&] {
            corruptedMeanwhile = ReadAll(path) != original;
            ::raise(SIGTERM);
        });
        QTimer::singleShot(10000, app.questionDialog.get(), [&] {
            hung = app.questionDialog->isVisible();
            app.questionDialog->reject();
        });
        app.mainWindow.corruptRange();
        QVERIFY(corruptedMeanwhile);
        QVERIFY(!hung);
        QCOMPARE(ReadAll(path), original);
        QVERIFY(!app.study.HasUnrestoredRanges());
        QVERIFY(QDir(dir->filePath(QStringLiteral("state/tarvis")))
                    .entryList({QStringLiteral("*.rec")}, QDir::Files)
                    .isEmpty());
    }

    void aSecondRunCannotOpenTheFile() {
        Rig first;
        first.Open(path);
        QVERIFY(first.study.IsOpen());
        // Another run of the program: its own process, its own lock.
        QProcess other;
        other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        other.start(QStringLiteral(DIALOG_CHILD_PATH), {path, QStringLiteral("0"), QStringLiteral("1")});
        QVERIFY(other.waitForFinished(20000));
        QCOMPARE(other.exitCode(), 3);  // refused before any cycle
        QCOMPARE(ReadAll(path), original);
    }

    void inUseBoxInThisRun() {
        // The lock is per process: a second run is what takes it first here.
        QProcess holder;
        holder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        holder.start(QStringLiteral(DIALOG_CHILD_PATH), {path, QStringLiteral("0"), QStringLiteral("0")});
        QByteArray out;
        while (!out.contains("dialog open") && holder.waitForReadyRead(20000))
            out += holder.readAllStandardOutput();
        QVERIFY(out.contains("dialog open"));
        Rig app;
        app.Open(path);
        QVERIFY(!app.study.IsOpen());
        QCOMPARE(app.boxes.shown.size(), 1);
        QCOMPARE(app.boxes.shown[0].kind, BoxKind::Error);
        QCOMPARE(app.boxes.shown[0].text,
                 QStringLiteral("Файл \r'") + path +
                     QStringLiteral(
                         "'\rуже открыт другой копией программы. Закройте его там и повторите попытку."));
        holder.kill();
        holder.waitForFinished(10000);
    }

    void aFileRenamedOverRefusesTheCycle() {
        Rig app;
        app.Open(path);
        QVERIFY(app.study.IsOpen());
        // Another tool saves through a rename; the opened file lives on under another name.
        const QString kept = dir->filePath(QStringLiteral("kept.nes"));
        QVERIFY(::link(QFile::encodeName(path), QFile::encodeName(kept)) == 0);
        const QByteArray saved(original.size(), 's');
        const QString temp = dir->filePath(QStringLiteral("saved.tmp"));
        QVERIFY(WriteAll(temp, saved));
        QVERIFY(::rename(QFile::encodeName(temp), QFile::encodeName(path)) == 0);
        QVERIFY(!app.CycleShowsDialog());
        QCOMPARE(app.boxes.shown.size(), 1);
        QCOMPARE(app.boxes.shown[0].kind, BoxKind::Confirmation);
        QCOMPARE(app.boxes.shown[0].text,
                 QStringLiteral("Файл \r'") + path +
                     QStringLiteral("'\rзаменён или изменён другой программой после загрузки. Ничего не "
                                    "записано. Загрузить файл заново?"));
        QCOMPARE(ReadAll(path), saved);
        QCOMPARE(ReadAll(kept), original);
    }

    void aCycleThatCannotJournalShowsNoDialog() {
        Rig app;
        app.Open(path);
        QVERIFY(app.study.IsOpen());
        // The journal folder becomes a file: no record can be written.
        const QString folder = dir->filePath(QStringLiteral("state/tarvis"));
        QVERIFY(QDir(folder).removeRecursively());
        QVERIFY(QDir().mkpath(dir->filePath(QStringLiteral("state"))));
        QVERIFY(WriteAll(folder, "x"));
        QVERIFY(!app.CycleShowsDialog());
        QCOMPARE(app.boxes.shown.size(), 1);
        QCOMPARE(app.boxes.shown[0].kind, BoxKind::Error);
        QVERIFY(app.boxes.shown[0].text.startsWith(
            QStringLiteral("Сожалею. Исходные байты участка не удалось сохранить в журнал\r'")));
        QCOMPARE(ReadAll(path), original);
        QCOMPARE(app.map.Diagram.size(), std::size_t{2});
    }
};

QTEST_MAIN(RecoveryTest)
#include "recovery_test.moc"
