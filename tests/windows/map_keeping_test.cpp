// The main window's undo and redo of map changes, the map kept for the next
// run and offered at the open, and the recent files.
// lib
#include "tests/windows/app_fixture.h"
#include "tests/support/map_text.h"
#include "core/journal.h"
#include "sectionmap/kept_map.h"
#include "sectionmap/results_file.h"
#include "session/settings_file.h"
#include "ui/views/color_button.h"
#include "ui/views/hex_edit.h"
// Qt
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
// Std
#include <filesystem>
#include <functional>
#include <optional>

using namespace tarvis;
using namespace tarvis::ui;
using namespace tarvis::ui::testing;

namespace {

QString KeptText(int answered, bool sameBytes) {
    return QStringLiteral("Для этого файла сохранилась карта прошлой работы (%1 участков с ответами). ")
               .arg(answered) +
           (sameBytes ? QString() : QStringLiteral("Содержимое файла с тех пор изменилось. ")) +
           QStringLiteral("Продолжить работу с ней?");
}

// A run of the program: the windows, shown, with the question and pattern windows.
struct Rig : App {
    Rig() {
        AddQuestionDialog();
        AddPatternWindow();
        mainWindow.show();
        mainWindow.activateWindow();
    }
    // One cycle over first..last answered with code.
    void Verdict(std::int32_t first, std::int32_t last, int code) {
        mainWindow.rangeFirst->SetValue(first);
        mainWindow.rangeLast->SetValue(last);
        QTimer::singleShot(0, questionDialog.get(), [this, code] {
            QTest::mouseClick(questionDialog->verdictButton(code), Qt::LeftButton);
        });
        QTest::mouseClick(mainWindow.corruptButton, Qt::LeftButton);
    }
    // The pattern window's transfer, once its activation has scanned the file.
    void Transfer() {
        const int before = patternWindow->activationCount();
        QTimer::singleShot(0, patternWindow.get(), [this, before] {
            if (!QTest::qWaitFor([&] { return patternWindow->activationCount() > before; })) return;
            QTest::mouseClick(patternWindow->transferButton, Qt::LeftButton);
        });
        mainWindow.patternsAction->trigger();
    }
    QStringList RecentItems() const {
        QStringList items;
        for (const QAction* a : mainWindow.recentFilesMenu->actions()) items << a->text();
        return items;
    }
    QAction* RecentItem(const QString& path) const {
        for (QAction* a : mainWindow.recentFilesMenu->actions())
            if (a->text() == path) return a;
        return nullptr;
    }
};

}  // namespace

class MapKeepingTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString path;
    QByteArray original;

    // A kept map for the study file as an earlier run would have left it.
    void KeepMap(const QString& map, const QByteArray& bytes) {
        const std::string canonical = CanonicalPath(QFile::encodeName(path).toStdString());
        const std::span<const std::uint8_t> span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                                 static_cast<std::size_t>(bytes.size()));
        WriteKeptMap(KeptMapFolder(), KeptMap{canonical, bytes.size(), StudyBytesHash(span), ParseMap(map)},
                     "20:00:00");
    }

private slots:
    void init() {
        path = dir.filePath(QStringLiteral("cart image.nes"));
        // Sixteen equal bytes at 32 give the pattern window a run to transfer.
        original.resize(128);
        for (int i = 0; i < 128; ++i) original[i] = char(i * 7 + 3);
        for (int i = 32; i < 48; ++i) original[i] = char(0x55);
        QVERIFY(WriteAll(path, original));
        QFile::remove(SettingsFilePath());
    }

    // Verdicts, a transfer and a results load taken back one by one and brought
    // back again, from the menu and from the keyboard in a range field; the
    // file's bytes are never touched.
    void undoAndRedoAcrossEveryKindOfChange() {
        Rig app;
        app.Open(path);
        QVERIFY(!app.mainWindow.undoMapAction->isEnabled());
        QVERIFY(!app.mainWindow.redoMapAction->isEnabled());
        // Last in "Поиск", after a separator.
        const QList<QAction*> hunt = app.mainWindow.huntMenu->actions();
        QVERIFY(hunt.size() >= 3);
        QVERIFY(hunt[hunt.size() - 3]->isSeparator());
        QCOMPARE(hunt.mid(hunt.size() - 2),
                 (QList<QAction*>{app.mainWindow.undoMapAction, app.mainWindow.redoMapAction}));
        QStringList states{MapText(app.map.Diagram)};
        app.Verdict(0, 15, 1);
        states << MapText(app.map.Diagram);
        app.Verdict(64, 79, 3);
        states << MapText(app.map.Diagram);
        app.Transfer();
        states << MapText(app.map.Diagram);
        const QString results = dir.filePath(QStringLiteral("results.txt"));
        const std::string text = FormatResultsFile(ParseMap(QStringLiteral("0:4 100:2 128:77")), "x", "1");
        QVERIFY(WriteAll(results, QByteArray::fromStdString(text)));
        app.dialogs.openAnswers.push_back(results);
        app.mainWindow.loadResults();
        states << MapText(app.map.Diagram);
        QCOMPARE(states, (QStringList{"0:0 128:77", "0:1 16:0 128:77", "0:1 16:0 64:3 80:0 128:77",
                                      "0:1 16:0 32:5 48:0 64:3 80:0 128:77", "0:4 100:2 128:77"}));
        QVERIFY(app.boxes.shown.isEmpty());
        QVERIFY(app.mainWindow.undoMapAction->isEnabled());
        QVERIFY(!app.mainWindow.redoMapAction->isEnabled());

        // The keyboard reaches the map from a range field with text typed in it.
        QVERIFY(QTest::qWaitForWindowActive(&app.mainWindow));
        app.mainWindow.rangeFirst->setFocus();
        QTest::keyClicks(app.mainWindow.rangeFirst, QStringLiteral("7"));
        const QString typed = app.mainWindow.rangeFirst->text();
        const std::function<void()> undo[] = {
            [&] { app.mainWindow.undoMapAction->trigger(); },
            [&] { QTest::keyClick(app.mainWindow.rangeFirst, Qt::Key_Z, Qt::ControlModifier); },
        };
        const std::function<void()> redo[] = {
            [&] { app.mainWindow.redoMapAction->trigger(); },
            [&] {
                QTest::keyClick(app.mainWindow.rangeFirst, Qt::Key_Z,
                                Qt::ControlModifier | Qt::ShiftModifier);
            },
            [&] { QTest::keyClick(app.mainWindow.rangeFirst, Qt::Key_Y, Qt::ControlModifier); },
        };
        for (int i = states.size() - 2; i >= 0; --i) {
            undo[i % 2]();
            QCOMPARE(MapText(app.map.Diagram), states[i]);
        }
        QCOMPARE(app.mainWindow.rangeFirst->text(), typed);
        QCOMPARE(app.map.CurrentSection, 0);
        QVERIFY(!app.mainWindow.undoMapAction->isEnabled());
        QVERIFY(app.mainWindow.redoMapAction->isEnabled());
        // Nothing left to take back: the key still leaves the field's text alone.
        QTest::keyClick(app.mainWindow.rangeFirst, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(app.mainWindow.rangeFirst->text(), typed);
        QCOMPARE(MapText(app.map.Diagram), states[0]);
        for (int i = 1; i < states.size(); ++i) {
            redo[i % 3]();
            QCOMPARE(MapText(app.map.Diagram), states[i]);
        }
        QVERIFY(!app.mainWindow.redoMapAction->isEnabled());
        QCOMPARE(ReadAll(path), original);
        QVERIFY(app.boxes.shown.isEmpty());

        // The history belongs to the file: the next open drops it.
        app.mainWindow.undoMapAction->trigger();
        QVERIFY(app.mainWindow.redoMapAction->isEnabled());
        app.boxes.answers.push_back(BoxAnswer::No);  // the map kept a moment ago
        app.Open(path);
        QVERIFY(!app.mainWindow.undoMapAction->isEnabled());
        QVERIFY(!app.mainWindow.redoMapAction->isEnabled());
        QCOMPARE(MapText(app.map.Diagram), states[0]);
    }

    // The verdicts of one run come back in the next one, when the user wants them.
    void nextRunOffersTheMap() {
        {
            Rig first;
            first.Open(path);
            first.Verdict(0, 15, 1);
            first.Verdict(64, 79, 3);
            first.Verdict(96, 99, 2);
        }
        const QString kept = QStringLiteral("0:1 16:0 64:3 80:0 96:2 100:0 128:77");
        // App() clears what earlier tests kept; this earlier run's map comes back.
        const QByteArray file =
            ReadAll(KeptMapFile(KeptMapFolder(), CanonicalPath(path.toStdString())).c_str());
        QVERIFY(!file.isEmpty());

        const struct {
            const char* name;
            BoxAnswer answer;
            const char* map;
        } cases[] = {{"yes", BoxAnswer::Yes, "kept"},
                     {"no", BoxAnswer::No, "0:0 128:77"},
                     {"cancel", BoxAnswer::Cancel, "0:0 128:77"}};
        for (const auto& c : cases) {
            Rig app;
            QVERIFY(QDir().mkpath(QString::fromStdString(KeptMapFolder())));
            QVERIFY(WriteAll(KeptMapFile(KeptMapFolder(), CanonicalPath(path.toStdString())).c_str(), file));
            app.boxes.answers.push_back(c.answer);
            app.Open(path);
            QCOMPARE(app.boxes.texts(), QStringList{KeptText(3, true)});
            QVERIFY2(app.boxes.shown[0].yesDefault, c.name);
            QCOMPARE(MapText(app.map.Diagram), QString(c.map) == "kept" ? kept : QString(c.map));
            QCOMPARE(app.map.CurrentSection, 0);
            // Taken as a results load takes a map: undone back to the open's.
            if (c.answer == BoxAnswer::Yes) {
                QVERIFY(app.mainWindow.undoMapAction->isEnabled());
                app.mainWindow.undoMapAction->trigger();
                QCOMPARE(MapText(app.map.Diagram), QStringLiteral("0:0 128:77"));
            }
        }
    }

    void otherBytesSayItAndDefaultToNo() {
        QByteArray other = original;
        other[5] = char(other[5] ^ 1);
        KeepMap(QStringLiteral("0:1 16:0 128:77"), other);
        Rig app;
        KeepMap(QStringLiteral("0:1 16:0 128:77"), other);
        app.boxes.answers.push_back(BoxAnswer::Yes);
        app.Open(path);
        QCOMPARE(app.boxes.texts(), QStringList{KeptText(1, false)});
        QVERIFY(!app.boxes.shown[0].yesDefault);
        QCOMPARE(MapText(app.map.Diagram), QStringLiteral("0:1 16:0 128:77"));
    }

    // Maps that are not offered, and never stop the open.
    void unusableMapsOpenNormally_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("removed");
        Rig probe;  // clears the folder, so the sample is this test's own
        KeepMap(QStringLiteral("0:1 16:0 128:77"), original);
        const QByteArray whole =
            ReadAll(KeptMapFile(KeptMapFolder(), CanonicalPath(path.toStdString())).c_str());
        QTest::newRow("garbage") << QByteArray("not a map at all\r\n") << true;
        QTest::newRow("truncated") << whole.left(whole.size() - 5) << true;
        QTest::newRow("one byte changed") << QByteArray(whole).replace("16\t0", "17\t0") << true;
        QTest::newRow("empty") << QByteArray() << true;
        QTest::newRow("no verdict") << QByteArray() << false;
    }
    void unusableMapsOpenNormally() {
        QFETCH(QByteArray, content);
        QFETCH(bool, removed);
        Rig app;
        const QString file =
            QString::fromStdString(KeptMapFile(KeptMapFolder(), CanonicalPath(path.toStdString())));
        if (removed) {
            QDir().mkpath(QFileInfo(file).path());
            QVERIFY(WriteAll(file, content));
        } else {
            KeepMap(QStringLiteral("0:0 128:77"), original);
        }
        app.Open(path);
        QVERIFY(app.boxes.shown.isEmpty());
        QCOMPARE(MapText(app.map.Diagram), QStringLiteral("0:0 128:77"));
        QCOMPARE(app.study.Length(), 128);
        QCOMPARE(QFileInfo::exists(file), !removed);
        // The next change is kept whole again.
        app.Verdict(0, 15, 2);
        app.session.flushKeptMap();
        QVERIFY(ReadKeptMap(KeptMapFolder(), CanonicalPath(path.toStdString())));
    }

    // A map that cannot be kept is told once, with the folder and the reason;
    // the work goes on.
    void failedKeepIsToldOnce() {
        Rig app;
        const QString folder = QString::fromStdString(KeptMapFolder());
        QVERIFY(QDir().mkpath(QFileInfo(folder).path()));
        QVERIFY(WriteAll(folder, "a file where the folder goes"));
        app.Open(path);
        for (int i = 0; i < 3; ++i) {
            app.Verdict(16 * i, 16 * i + 7, 1 + i);
            app.session.flushKeptMap();
            QCoreApplication::processEvents();
        }
        QVERIFY(QFile::remove(folder));
        QCOMPARE(app.boxes.shown.size(), 1);
        QCOMPARE(app.boxes.shown[0].kind, BoxKind::Warning);
        QVERIFY2(app.boxes.shown[0].text.startsWith(
                     QStringLiteral("Сожалею. Карту для продолжения работы при следующем запуске не удалось "
                                    "сохранить в папку\r'") +
                     folder + QStringLiteral("'\r(")),
                 qPrintable(app.boxes.shown[0].text));
        QVERIFY(app.boxes.shown[0].text.endsWith(QStringLiteral("). Сохраните результаты работы сами.")));
        QCOMPARE(MapText(app.map.Diagram), QStringLiteral("0:1 8:0 16:2 24:0 32:3 40:0 128:77"));
        // Kept again at the next change, once the folder can be made.
        app.Verdict(64, 71, 1);
        app.session.flushKeptMap();
        QVERIFY(ReadKeptMap(KeptMapFolder(), CanonicalPath(path.toStdString())));
    }

    // The last ten files, newest first, across runs; one removed meanwhile is
    // dropped when chosen, with the open's own error.
    void recentFilesAcrossRuns() {
        QStringList paths;
        for (int i = 0; i < 12; ++i) {
            paths << dir.filePath(QStringLiteral("file %1 & co.bin").arg(i));
            QVERIFY(WriteAll(paths.last(), QByteArray(20, char(i))));
        }
        {
            Rig first;
            QVERIFY(!first.mainWindow.recentFilesMenu->menuAction()->isEnabled());
            for (const QString& p : paths) first.Open(p);
            first.Open(paths[3]);  // again: moves to the top, not listed twice
        }
        Rig app;
        QStringList expected{paths[3], paths[11], paths[10], paths[9], paths[8],
                             paths[7], paths[6],  paths[5],  paths[4], paths[2]};
        QStringList shown;
        for (const QString& p : expected)
            shown << QString(p).replace(QStringLiteral("&"), QStringLiteral("&&"));
        QCOMPARE(app.RecentItems(), shown);
        QVERIFY(app.mainWindow.recentFilesMenu->menuAction()->isEnabled());
        // Between two separators, before "Выход".
        const QList<QAction*> items = app.mainWindow.fileMenu->actions();
        const qsizetype recentAt = items.indexOf(app.mainWindow.recentFilesMenu->menuAction());
        QCOMPARE(recentAt, items.size() - 3);
        QVERIFY(items[recentAt - 1]->isSeparator() && items[recentAt + 1]->isSeparator());
        QCOMPARE(items.last(), app.mainWindow.exitAction);

        app.RecentItem(shown[2])->trigger();
        QCOMPARE(QString::fromStdString(app.study.StudyFileName), paths[10]);
        QVERIFY(app.boxes.shown.isEmpty());

        QVERIFY(QFile::remove(paths[8]));
        app.RecentItem(shown[4])->trigger();
        QCOMPARE(app.boxes.shown.size(), 1);
        QCOMPARE(app.boxes.shown[0].kind, BoxKind::Error);
        QCOMPARE(app.boxes.shown[0].text, QStringLiteral("Сожалею. Попытка открыть выбранный файл \r'") +
                                              paths[8] + QStringLiteral("'\rзавершилась неудачно."));
        QCOMPARE(QString::fromStdString(app.study.StudyFileName), paths[10]);
        expected.removeAll(paths[8]);
        expected.removeAll(paths[10]);
        expected.prepend(paths[10]);
        QStringList now;
        for (const QString& p : expected)
            now << QString(p).replace(QStringLiteral("&"), QStringLiteral("&&"));
        QCOMPARE(app.RecentItems(), now);
        Rig again;
        QCOMPARE(again.RecentItems(), now);
    }

    void garbledSettingsFileGivesAnEmptyList_data() {
        QTest::addColumn<QByteArray>("content");
        static const char binary[] = "\x00\xff\xfe[[[\n=\x01\x02";
        QTest::newRow("binary") << QByteArray(binary, sizeof binary - 1);
        QTest::newRow("wrong types") << QByteArray("[RecentFiles]\nFiles=@Variant(\\0\\0\\0\\x7f\\0\\0)\n");
        QTest::newRow("relative paths and a number")
            << QByteArray("[RecentFiles]\nFiles=relative.bin, 42, \"\"\n");
        QTest::newRow("a folder in its place") << QByteArray();
    }
    void garbledSettingsFileGivesAnEmptyList() {
        QFETCH(QByteArray, content);
        QDir().mkpath(QFileInfo(SettingsFilePath()).path());
        if (content.isEmpty())
            QVERIFY(QDir().mkpath(SettingsFilePath()));
        else
            QVERIFY(WriteAll(SettingsFilePath(), content));
        {
            Rig app;
            QVERIFY(app.RecentItems().isEmpty());
            app.Open(path);
            QCOMPARE(app.study.Length(), 128);
            QVERIFY(app.boxes.shown.isEmpty());
        }
        QDir(SettingsFilePath()).removeRecursively();
        QFile::remove(SettingsFilePath());
    }
};

QTEST_MAIN(MapKeepingTest)
#include "map_keeping_test.moc"
