// The busy cursor of long commands never outlives them and never stands over
// a window that waits for the user.
// lib
#include "tests/windows/app_fixture.h"
#include "core/io_error.h"
#include "core/study_file.h"
#include "sectionmap/section_map.h"
#include "ui/platform/busy_cursor.h"
#include "ui/views/color_button.h"
#include "ui/windows/main_window.h"
#include "ui/platform/message_boxes.h"
#include "ui/windows/question_dialog.h"
#include "ui/views/hex_edit.h"
// Qt
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
// Std
#include <memory>
#include <stdexcept>

using namespace tarvis;
using namespace tarvis::ui;
using namespace tarvis::ui::testing;

namespace {

// Checks Qt's override cursor at the moments when a window may be waiting for the user. The helper
// here reads the top of the application's cursor stack. The fake boxes and file dialogs ask it as
// they come up and count the hits, which the table-driven test expects to be zero after a whole
// command has run through the main window. Two smaller tests take the cursor objects alone, once
// under a real message box and once with an exception passing through. The cursor stack belongs to
// the application, so it outlives a test and is emptied between tests.
bool BusyCursorUp() {
    const QCursor* c = QApplication::overrideCursor();
    return c != nullptr && c->shape() == Qt::WaitCursor;
}

// Each request records whether the busy cursor stood over it.
class CursorBoxes : public FakeMessageBoxes {
public:
    int shownUnderBusyCursor = 0;
    // The cursor is sampled before the base class is asked for the scripted answer, at the point
    // where a real box would come up.
    BoxAnswer Show(BoxKind kind, const QString& text) override {
        if (BusyCursorUp()) ++shownUnderBusyCursor;
        return FakeMessageBoxes::Show(kind, text);
    }
};

// Loading results goes through the open dialog and saving through the save dialog, so both
// overrides have to count.
class CursorDialogs : public FakeFileDialogs {
public:
    int shownUnderBusyCursor = 0;
    std::optional<QString> ExecuteOpen(OpenDialogState& state) override {
        if (BusyCursorUp()) ++shownUnderBusyCursor;
        return FakeFileDialogs::ExecuteOpen(state);
    }
    std::optional<QString> ExecuteSave(SaveDialogState& state) override {
        if (BusyCursorUp()) ++shownUnderBusyCursor;
        return FakeFileDialogs::ExecuteSave(state);
    }
};

// A folder in the file's place: every write to it fails.
void ReplaceByFolder(const QString& path) {
    // The file must go first, because mkdir cannot make a folder under a name that a file still
    // holds.
    QVERIFY(QFile::remove(path));
    QVERIFY(QDir().mkdir(path));
}

}  // namespace

class BusyCursorTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() {
        // A failed check must not leave a cursor behind for the next test.
        while (QApplication::overrideCursor() != nullptr) QApplication::restoreOverrideCursor();
    }

    void boxOverBusyWorkShowsNormalCursor() {
        // Stays empty if no override cursor is set while the box is up, so the comparison at the
        // end also fails when the wait cursor was merely removed and no arrow put in its place.
        std::optional<Qt::CursorShape> underBox;
        {
            const BusyCursor busy;
            // Queued before the box is opened, because Warning returns after the box has closed.
            // The shot fires inside the box's own event loop, where it reads the cursor and closes
            // the box.
            QTimer::singleShot(0, [&] {
                if (const QCursor* c = QApplication::overrideCursor()) underBox = c->shape();
                if (QWidget* box = QApplication::activeModalWidget()) box->close();
            });
            QtMessageBoxes().Warning(QStringLiteral("Текст"));
            // Still inside the scope of the busy object, so the wait cursor has to be back on top
            // once the box is gone.
            QVERIFY(BusyCursorUp());
        }
        QCOMPARE(underBox, std::optional(Qt::ArrowCursor));
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    void withBusyCursorEndsOnException() {
        bool busyDuringWork = false;
        // The cursor is read inside the work, just before the throw. Without that reading, a
        // wrapper that set no cursor at all would pass the check for a null cursor afterwards.
        QVERIFY_THROWS_EXCEPTION(IoError, WithBusyCursor([&]() -> int {
                                     busyDuringWork = BusyCursorUp();
                                     throw IoError(IoError::AccessDenied);
                                 }));
        QVERIFY(busyDuringWork);
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    // Every command that works on the files, on its good path and where it
    // fails: no box, no file dialog and no question dialog comes up under the
    // busy cursor, and none is left once the command is over.
    void commandsLeaveNoBusyCursor_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("boxes");
        QTest::newRow("open") << "open" << 0;
        QTest::newRow("open a missing file") << "open missing" << 1;
        QTest::newRow("open over a changed file, restoring it") << "open over changed" << 1;
        QTest::newRow("whole-file restore") << "restore" << 0;
        QTest::newRow("whole-file restore into a folder") << "restore fails" << 1;
        QTest::newRow("cycle") << "cycle" << 0;
        QTest::newRow("cycle on a file gone") << "cycle fails" << 1;
        QTest::newRow("save results") << "save" << 1;
        QTest::newRow("save results into a folder") << "save fails" << 1;
        QTest::newRow("load results") << "load" << 0;
        QTest::newRow("load an unreadable results file") << "load fails" << 1;
    }
    void commandsLeaveNoBusyCursor() {
        QFETCH(QString, command);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("cart.nes"));
        const QString results = dir.filePath(QStringLiteral("results.txt"));
        QVERIFY(WriteAll(path, QByteArray(64, '\x20')));

        Session session;
        CursorBoxes boxes;
        CursorDialogs dialogs;
        FakeLauncher launcher;
        MainWindow mainWindow(session, boxes, dialogs);
        QuestionDialog questionDialog(session, dialogs, boxes, launcher, &mainWindow);
        mainWindow.link({[&](const VerdictQuestion& q) { return questionDialog.ask(q); }, {}, {}, {}, {}});
        mainWindow.show();
        bool dialogUnderBusyCursor = false;

        if (command != "open" && command != "open missing") {
            dialogs.openAnswers.push_back(path);
            mainWindow.openFile();
            QCOMPARE(boxes.shown.size(), 0);
        }
        if (command == "open") {
            dialogs.openAnswers.push_back(path);
            mainWindow.openFile();
        } else if (command == "open missing") {
            dialogs.openAnswers.push_back(dir.filePath(QStringLiteral("none.nes")));
            mainWindow.openFile();
        } else if (command == "open over changed") {
            QVERIFY(WriteAll(path, QByteArray(64, '\x21')));
            boxes.answers.push_back(BoxAnswer::Yes);
            dialogs.openAnswers.push_back(path);
            mainWindow.openFile();
        } else if (command == "restore") {
            QVERIFY(WriteAll(path, QByteArray(64, '\x21')));
            mainWindow.restoreFile();
        } else if (command == "restore fails") {
            ReplaceByFolder(path);
            mainWindow.restoreFile();
        } else if (command == "cycle" || command == "cycle fails") {
            if (command == "cycle fails") QVERIFY(QFile::remove(path));
            mainWindow.rangeLast->SetValue(15);
            QTimer::singleShot(0, &questionDialog, [&] {
                dialogUnderBusyCursor = BusyCursorUp();
                QTest::mouseClick(questionDialog.verdictButton(1), Qt::LeftButton);
            });
            mainWindow.corruptRange();
        } else if (command == "save" || command == "save fails") {
            if (command == "save fails") QVERIFY(QDir().mkdir(results));
            dialogs.saveAnswers.push_back(results);
            mainWindow.saveResults();
        } else if (command == "load" || command == "load fails") {
            QVERIFY(WriteAll(results, command == "load" ? QByteArray("saved\r\nat noon\r\n0\t0\r\n64\t77\r\n")
                                                        : QByteArray("not a results file")));
            dialogs.openAnswers.push_back(results);
            mainWindow.loadResults();
        }

        QTEST(int(boxes.shown.size()), "boxes");
        QCOMPARE(boxes.shownUnderBusyCursor, 0);
        QCOMPARE(dialogs.shownUnderBusyCursor, 0);
        QVERIFY(!dialogUnderBusyCursor);
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }
};

QTEST_MAIN(BusyCursorTest)
#include "busy_cursor_test.moc"
