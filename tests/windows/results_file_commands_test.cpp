// Saving and loading the results file through the main window's commands.
// lib
#include "tests/windows/app_fixture.h"
#include "tests/support/map_text.h"
#include "core/study_file.h"
#include "sectionmap/results_file.h"
#include "sectionmap/section_map.h"
#include "ui/windows/main_window.h"
#include "ui/views/hex_edit.h"
// Qt
#include <QAction>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QtTest>
// Std
#include <memory>
// POSIX
#include <sys/stat.h>

using namespace tarvis;
using namespace tarvis::ui;
using namespace tarvis::ui::testing;

namespace {

// The loading tests compare box texts against these strings in full, so a change of wording in the
// window has to be matched here.
const QString kReadError = QStringLiteral("При загрузке информации произошла ошибка. Операция отменяется.");
const QString kOtherLength = QStringLiteral(
    "Полученные сведения предназначены для файла иной длины, чем загружен в программу сейчас. Операция "
    "отменяется.");

}  // namespace

class ResultsFileCommandsTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // Declared before the window that is built on it. Members are destroyed in reverse order, so
    // the window goes first, as it does in cleanup.
    std::unique_ptr<Session> session;
    // These two objects stay in place for the whole run, and init only resets their contents.
    // Answers are queued before a command runs; the boxes and requests it produced are read
    // afterwards.
    FakeMessageBoxes boxes;
    FakeFileDialogs dialogs;
    std::unique_ptr<MainWindow> form;
    QString studyPath;

    // Opens the study file through the real command with a queued dialog answer. Boxes recorded so
    // far are dropped, so a later check sees only those of the command under test.
    void OpenStudy() {
        dialogs.openAnswers.push_back(studyPath);
        form->openFile();
        boxes.shown.clear();
    }

private slots:
    void init() {
        session = std::make_unique<Session>();
        boxes = FakeMessageBoxes{};
        dialogs = FakeFileDialogs{};
        form = std::make_unique<MainWindow>(*session, boxes, dialogs);
        studyPath = dir.filePath(QStringLiteral("игра\nновая.nes"));  // a line break in the name
        QByteArray bytes(64, '\0');
        // Each byte tells its own offset: offset 10 holds 0x4A and offset 63 holds 0x7F. A sample
        // text therefore shows exactly which part of the file was displayed.
        for (int i = 0; i < 64; ++i) bytes[i] = char(0x40 + i);
        QVERIFY(WriteAll(studyPath, bytes));
    }
    // The window was built from *session, so it has to be destroyed before the session is.
    void cleanup() {
        form.reset();
        session.reset();
    }
    const SectionMap& map() const { return session->map(); }
    // map() gives only const access, so test edits go through the session's changeMap, reported as
    // a verdict change.
    void Change(const std::function<void(SectionMap&)>& edit) {
        session->changeMap(MapChange::Verdict, edit);
    }

    void saveThenLoadRestoresTheMap() {
        OpenStudy();
        Change([](SectionMap& m) {
            m.MergeVerdict(10, 19, 1);
            m.MergeVerdict(40, 63, 3);
        });
        const QString saved = MapText(map().Diagram);
        QCOMPARE(saved, QStringLiteral("0:0 10:1 20:0 40:3 64:77"));
        QVERIFY(form->saveResultsAction->isEnabled());

        const QString resultsPath = dir.filePath(QStringLiteral("results.txt"));
        dialogs.saveAnswers.push_back(resultsPath);
        form->saveResults();
        QCOMPARE(dialogs.saveRequests.size(), 1);
        QCOMPARE(dialogs.saveRequests[0].Filter,
                 QStringLiteral("Все файлы|*.*|файлы сохранения (*.txt)|*.txt"));
        QCOMPARE(dialogs.saveRequests[0].FilterIndex, 2);
        QCOMPARE(dialogs.saveRequests[0].DefaultExt, QStringLiteral("txt"));
        QCOMPARE(boxes.texts(),
                 QStringList{QStringLiteral("Данные, по которым построена диаграмма, сохранены в файл.")});

        QFile f(resultsPath);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = f.readAll().split('\n');
        // The header names the file on one line, in Windows-1251 like the rest
        // of the line: its line break became a space.
        QVERIFY(lines[0].endsWith(QByteArray("\xE8\xE3\xF0\xE0 \xED\xEE\xE2\xE0\xFF.nes'.\r")));
        QCOMPARE(lines.mid(2),
                 (QList<QByteArray>{"0\t0\r", "10\t1\r", "20\t0\r", "40\t3\r", "64\t77\r", ""}));

        Change([](SectionMap& m) {
            m.InitialMap(64);
            m.CurrentSection = 0;
        });
        boxes.shown.clear();
        dialogs.openAnswers.push_back(resultsPath);
        form->loadResults();
        QVERIFY(boxes.shown.isEmpty());
        QCOMPARE(MapText(map().Diagram), saved);
        QCOMPARE(map().CurrentSection, 0);
        QCOMPARE(form->codeSample->toPlainText(),
                 QStringLiteral(
                     "     |40 41 42 43 44 45 46 47 48 49|4A 4B\n     |40 41 42 43 44 45 46 47 48 49|4A 4B"));
        const OpenDialogState& asked = dialogs.openRequests.last();
        QCOMPARE(asked.Title, QStringLiteral("Выберите файл с сохранением"));
        QCOMPARE(asked.Filter, QStringLiteral("Все файлы|*.*|файлы сохранения (*.txt)|*.txt"));
        QCOMPARE(asked.FilterIndex, 2);
    }

    void loadCases_data() {
        QTest::addColumn<bool>("fileOpen");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("box");  // empty: loaded
        QTest::addColumn<QString>("mapAfter");

        const QByteArray head = "any header\r\nat all\r\n";
        QTest::newRow("saved form") << true << head + "0\t0\r\n30\t2\r\n64\t77\r\n"
                                    << QString() << "0:0 30:2 64:77";
        QTest::newRow("spaces, no final break, extra text")
            << true << head + "0 0 first\n 30   2\n64\t77" << QString() << "0:0 30:2 64:77";
        QTest::newRow("codes keep their low byte") << true << head + "0\t256\r\n64\t300\r\n"
                                                   << QString() << "0:0 64:44";
        QTest::newRow("blank last line is one more entry") << true << head + "0\t0\r\n64\t77\r\n\r\n"
                                                           << kOtherLength << "0:0 64:0 64:77";
        QTest::newRow("other length") << true << head + "0\t0\r\n100\t77\r\n" << kOtherLength << "";
        QTest::newRow("header only") << true << head << kReadError << "";
        QTest::newRow("one entry") << true << head + "0\t0\r\n" << kReadError << "";
        QTest::newRow("word in the last line") << true << head + "0\t0\r\n64\tabc\r\n" << kReadError << "";
        QTest::newRow("code above 7") << true << head + "0\t9\r\n64\t77\r\n" << kReadError << "";
        QTest::newRow("starts not increasing") << true << head + "0\t0\r\n40\t1\r\n20\t2\r\n64\t77\r\n"
                                               << kReadError << "";
        QTest::newRow("first start not 0") << true << head + "5\t0\r\n64\t77\r\n" << kReadError << "";
        QTest::newRow("no file open") << false << head + "0\t1\r\n500\t77\r\n" << QString() << "0:1 500:77";
        QTest::newRow("no file open, end at 0") << false << head + "0\t1\r\n0\t77\r\n" << kReadError << "";
    }
    void loadCases() {
        QFETCH(bool, fileOpen);
        QFETCH(QByteArray, text);
        QFETCH(QString, box);
        QFETCH(QString, mapAfter);
        if (fileOpen) OpenStudy();
        const QString before = MapText(map().Diagram);
        const QString path = dir.filePath(QStringLiteral("load.txt"));
        QVERIFY(WriteAll(path, text));
        dialogs.openAnswers.push_back(path);
        form->loadResults();
        if (box.isEmpty()) {
            QVERIFY2(boxes.shown.isEmpty(), qPrintable(boxes.texts().join('|')));
            QCOMPARE(MapText(map().Diagram), mapAfter);
        } else {
            QCOMPARE(boxes.texts(), QStringList{box});
            QCOMPARE(MapText(map().Diagram), before);
        }
        if (!fileOpen && box.isEmpty())
            QCOMPARE(form->codeSample->toPlainText(),
                     QStringLiteral("Посколько файл не загружен,\nпросмотр образца кода невозможен"));
    }

    void loadWithoutFileKeepsCurrentSectionInside() {
        const QString path = dir.filePath(QStringLiteral("long.txt"));
        QVERIFY(WriteAll(path, "h\r\nh\r\n0\t1\r\n10\t2\r\n20\t3\r\n30\t77\r\n"));
        dialogs.openAnswers.push_back(path);
        form->loadResults();
        // Section 2 is the last of the three in the first map. The second map has only section 0,
        // so keeping the old index would point past its end.
        Change([](SectionMap& m) { m.CurrentSection = 2; });
        QVERIFY(WriteAll(path, "h\r\nh\r\n0\t1\r\n30\t77\r\n"));
        dialogs.openAnswers.push_back(path);
        form->loadResults();
        QCOMPARE(MapText(map().Diagram), QStringLiteral("0:1 30:77"));
        QCOMPARE(map().CurrentSection, 0);
        QVERIFY(!form->saveResultsAction->isEnabled());
    }

    void specialFilesAreNotLoaded_data() {
        QTest::addColumn<QString>("kind");
        for (const char* k : {"fifo", "folder", "device", "link to a device"})
            QTest::newRow(k) << QString::fromLatin1(k);
    }
    void specialFilesAreNotLoaded() {
        // A pipe with no writer would block the load for ever, /dev/zero never end it;
        // the test's own time limit catches either.
        QFETCH(QString, kind);
        QString path = dir.filePath(QStringLiteral("special"));
        // Rows share this path, and the folder outlives each row, so leftovers go first: remove
        // takes a pipe or link, removeRecursively a folder. This has to come before the device row
        // changes the path to /dev/zero, so the removal never touches the device.
        QFile::remove(path);
        QDir(path).removeRecursively();
        if (kind == QLatin1String("fifo")) QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        if (kind == QLatin1String("folder")) QVERIFY(QDir().mkdir(path));
        if (kind == QLatin1String("device")) path = QStringLiteral("/dev/zero");
        if (kind == QLatin1String("link to a device"))
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        OpenStudy();
        const TDiagram before = map().Diagram;
        dialogs.openAnswers.push_back(path);
        form->loadResults();
        QCOMPARE(boxes.texts(),
                 QStringList{QStringLiteral("Данный файл не удалось открыть. Операция отменяется.")});
        QCOMPARE(MapText(map().Diagram), MapText(before));
    }

    void fileLongerThanAnyMapIsRefused() {
        // Sparse: as long as a results file could ever be, and one byte more.
        const QString path = dir.filePath(QStringLiteral("huge.txt"));
        QVERIFY(WriteAll(path, QByteArray("header\r\nheader\r\n0\t0\r\n64\t77\r\n")));
        // The text written above is a valid map for the 64-byte study file, so the refusal comes
        // from the size and not from the entries.
        QVERIFY(QFile::resize(path, kMaxResultsFileSize + 1));
        OpenStudy();
        dialogs.openAnswers.push_back(path);
        form->loadResults();
        QCOMPARE(
            boxes.texts(),
            QStringList{QStringLiteral("При загрузке информации произошла ошибка. Операция отменяется.")});
        // The folder lives until the end of the run, so the oversized file is removed here.
        QFile::remove(path);
    }

    void unreadableFileAndFailedSave() {
        dialogs.openAnswers.push_back(dir.filePath(QStringLiteral("missing.txt")));
        form->loadResults();
        QCOMPARE(boxes.texts(),
                 QStringList{QStringLiteral("Данный файл не удалось открыть. Операция отменяется.")});

        // Besides opening the file, this clears the box from the failed load, so the next
        // comparison sees only the one from the save.
        OpenStudy();
        // The parent folder does not exist, so the results file cannot be created.
        dialogs.saveAnswers.push_back(dir.filePath(QStringLiteral("no such folder/results.txt")));
        form->saveResults();
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("File not found.")});
        // The text list does not carry the kind of box, so it is checked separately.
        QCOMPARE(boxes.shown.first().kind, BoxKind::ApplicationError);
    }
};

// Supplies main with a QApplication, which the widgets need. The moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(ResultsFileCommandsTest)
#include "results_file_commands_test.moc"
