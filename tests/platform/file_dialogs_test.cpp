// The real file dialog behind the seam: pipe-separated filters, and the
// program chooser's entry that lists files with the execute bit.
// lib
#include "ui/platform/file_dialogs.h"
// Qt
#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace tarvis::ui;

// Checks the filter conversion as a plain table, then drives a real modal dialog. Since the dialog
// blocks its caller, a timer callback reads its state into locals while it is open, and the
// comparisons follow once it has closed.
class FileDialogsTest : public QObject {
    Q_OBJECT

    // Names the open dialog offers for choosing (listed and enabled), read while it is shown.
    static QStringList ListedNames(QFileDialog* dialog) {
        QStringList names;
        // The dialog holds several item views; reading just one keeps each name from being counted
        // twice.
        for (auto* view : dialog->findChildren<QAbstractItemView*>()) {
            if (view->objectName() != QLatin1String("treeView")) continue;
            auto* model = view->model();
            const QModelIndex root = view->rootIndex();
            for (int r = 0; r < model->rowCount(root); ++r) {
                const QModelIndex item = model->index(r, 0, root);
                // Counts an entry by its enabled flag, so a file that is listed but greyed out is
                // not taken as offered.
                if (item.flags() & Qt::ItemIsEnabled) names << item.data().toString();
            }
        }
        names.sort();
        return names;
    }

private slots:
    void pipeFiltersBecomeQtFilters_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<int>("programIndex");
        QTest::addColumn<QStringList>("expected");
        // The pattern *.* has to become *, because Qt would otherwise demand a dot in the name and
        // hide files such as "emulator". Semicolons between patterns become spaces.
        QTest::newRow("open") << "Все файлы|*.*|GameBoy (*.gb, *.gbc)|*.gb; *.gbc" << 0
                              << QStringList{"Все файлы (*)", "GameBoy (*.gb, *.gbc) (*.gb *.gbc)"};
        QTest::newRow("programs") << "Все файлы|*.*|Исполняемые файлы|*" << 2
                                  << QStringList{"Все файлы (*)", "Исполняемые файлы (*)"};
    }
    void pipeFiltersBecomeQtFilters() {
        QFETCH(QString, filter);
        QFETCH(int, programIndex);
        QFETCH(QStringList, expected);
        QCOMPARE(QtNameFilters(filter, programIndex), expected);
    }

    void programEntryListsExecutableFilesOnly() {
        QTemporaryDir dir;
        for (const char* name : {"emulator", "image.exe", "notes.txt"}) {
            QFile f(dir.filePath(QString::fromLatin1(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // Only this file gets the execute bit; image.exe goes without it, so its extension alone
        // must not get it listed.
        QFile::setPermissions(dir.filePath("emulator"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        OpenDialogState state;
        state.Title = QStringLiteral("Определите программу для запуска файла");
        state.Filter = QStringLiteral("Все файлы|*.*|Исполняемые файлы|*");
        state.FilterIndex = 2;
        state.ProgramFilterIndex = 2;
        // Opens in the folder given, not at the file another command left.
        QTemporaryDir elsewhere;
        const QString study = elsewhere.filePath("game.nes");
        QVERIFY(QFile(study).open(QIODevice::WriteOnly));
        state.FileName = study;
        state.Directory = dir.path();

        QStringList programs, everything, selected;
        QString title, folder;
        // Queued before the dialog exists, it fires once the dialog's own event loop runs. The
        // locals captured by reference outlive that loop.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            // Whatever the checks find, the dialog is closed so exec() returns.
            [&] {
                title = dialog->windowTitle();
                folder = dialog->directory().absolutePath();
                selected = dialog->selectedFiles();
                // The folder is read in the background, hence the wait. On a timeout the macro
                // returns from the inner lambda only, so the reject below still runs.
                QTRY_COMPARE_WITH_TIMEOUT(ListedNames(dialog).size(), 1, 5000);
                programs = ListedNames(dialog);
                dialog->selectNameFilter(dialog->nameFilters().first());
                // Selecting a filter from code does not emit this signal as a user's click would,
                // so it is sent by hand.
                emit dialog->filterSelected(dialog->nameFilters().first());
                QTRY_COMPARE_WITH_TIMEOUT(ListedNames(dialog).size(), 3, 5000);
                everything = ListedNames(dialog);
            }();
            dialog->reject();
        });
        QtFileDialogs dialogs;
        // Blocks until the callback rejects the dialog, so the locals are filled from here on.
        const auto chosen = dialogs.ExecuteOpen(state);
        QCOMPARE(title, state.Title);
        QCOMPARE(programs, QStringList{"emulator"});
        // The extra parentheses keep the macro from splitting its arguments at the commas inside
        // the braces.
        QCOMPARE(everything, (QStringList{"emulator", "image.exe", "notes.txt"}));
        QCOMPARE(folder, QDir(dir.path()).absolutePath());
        QVERIFY2(!selected.contains(study), qPrintable(selected.join(',')));
        QVERIFY(!chosen.has_value());
        QCOMPARE(state.FileName, study);  // a cancel keeps what the dialog held
    }
};

QTEST_MAIN(FileDialogsTest)
#include "file_dialogs_test.moc"
