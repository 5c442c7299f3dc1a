// The automatic hunt as the main window runs it, with a judge that reads the
// file on disk, and the hunt dialog on its own.

// lib
#include "session/check_command_judge.h"
#include "session/termination_signals.h"
#include "tests/windows/app_fixture.h"
#include "ui/views/hex_edit.h"
#include "ui/windows/hunt_dialog.h"
#include "ui/windows/main_window.h"
// Qt
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
// Std
#include <functional>
#include <memory>
// POSIX
#include <csignal>

using namespace tarvis;
using namespace tarvis::ui;
using namespace tarvis::ui::testing;

namespace {

// "Distorted" when a byte of 2340h..2347h changed on disk, else "not shown".
class DiskJudge : public HuntJudge {
public:
    explicit DiskJudge(QByteArray original) : original_(std::move(original)) {}

    JudgeAnswer judge(const std::string& path) override {
        ++calls;
        const QByteArray now = ReadAll(QString::fromStdString(path));
        if (onJudge) onJudge(calls);
        if (cancelled_) return {};
        if (stopText) return {0, *stopText};
        const bool distorted = now.mid(0x2340, 8) != original_.mid(0x2340, 8);
        return {static_cast<std::uint8_t>(distorted ? 1 : 2), std::nullopt};
    }
    void cancel() override { cancelled_ = true; }

    int calls = 0;
    std::function<void(int)> onJudge;
    std::optional<std::string> stopText;

private:
    QByteArray original_;
    bool cancelled_ = false;
};

QByteArray Image() {
    QByteArray b;
    for (int i = 0; i < 0x4000; ++i) b.append(static_cast<char>(0x20 + i % 0x80));
    return b;
}

}  // namespace

class HuntWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    QString path_;

    // The hunt the link starts: 4 pieces a level, the smallest 40h, over the
    // range the window offers. The judge stays reachable through judge.
    struct Rig : App {
        DiskJudge* judge = nullptr;  // only while the hunt runs
        int calls = 0;
        std::function<void(int)> onJudge;
        std::optional<HuntSettings> offered;
        int asked = 0;
        bool cancelDialog = false;
        void LinkHunt() {
            MainWindow::Links links;
            links.askHunt = [this](const HuntSettings& range) -> std::optional<HuntStart> {
                ++asked;
                offered = range;
                if (cancelDialog) return std::nullopt;
                auto j = std::make_unique<DiskJudge>(Image());
                judge = j.get();
                judge->onJudge = [this](int call) {
                    calls = call;
                    if (onJudge) onJudge(call);
                };
                HuntSettings s = range;
                s.Pieces = 4;
                s.Smallest = 0x40;
                return HuntStart{s, std::move(j)};
            };
            mainWindow.link(std::move(links));
        }
        bool WaitForEnd() {
            return QTest::qWaitFor([this] { return !mainWindow.hunting(); }, 60000);
        }
    };

private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        path_ = dir_->filePath(QStringLiteral("image.bin"));
        QVERIFY(WriteAll(path_, Image()));
    }

    // While it runs the panel shows its progress and every command that
    // writes the file or changes the map is held back; at the end the note
    // names the piece found, and the highlighted section is that piece.
    void huntRunsFromTheMenuToTheClosingNote() {
        Rig r;
        r.Open(path_);
        MainWindow& w = r.mainWindow;
        QList<QString> seen;
        r.onJudge = [&](int call) {
            QVERIFY(w.hunting());
            QVERIFY(w.huntPanel->isVisible() || !w.isVisible());
            QVERIFY(!w.huntPanel->isHidden());
            QVERIFY(w.corruptButton->isHidden());
            for (QAction* a :
                 {w.openFileAction, w.loadResultsAction, w.restoreFileAction, w.undoMapAction,
                  w.redoMapAction, w.patternsAction, w.huntAction, w.recentFilesMenu->menuAction()})
                QVERIFY2(!a->isEnabled(), qPrintable(a->text()));
            QVERIFY(w.frequencyAction->isEnabled());
            QVERIFY(w.externalProgramAction->isEnabled());
            // A cycle from the keyboard or an undo does nothing meanwhile.
            const TDiagram before = r.map.Diagram;
            w.corruptRange();
            w.undoMapChange();
            QCOMPARE(r.map.Diagram, before);
            seen << w.huntLabel->text();
            if (call == 2) QCOMPARE(w.huntProgress->value(), 1);
        };
        r.LinkHunt();
        w.huntAction->trigger();
        QVERIFY(r.WaitForEnd());

        QCOMPARE(r.asked, 1);
        // A fresh map: its one section is the whole file.
        QCOMPARE(r.offered->First, 0);
        QCOMPARE(r.offered->Last, 0x3FFF);
        QVERIFY(seen.size() >= 2);
        QVERIFY2(seen[1].startsWith(QStringLiteral("Цикл 1, уровень 1, осталось участков: 3")),
                 qPrintable(seen[1]));
        QCOMPARE(r.boxes.shown.size(), 1);
        QCOMPARE(r.boxes.shown[0].kind, BoxKind::Information);
        const QString note = r.boxes.shown[0].text;
        QVERIFY2(note.startsWith(QStringLiteral("Поиск окончен. Циклов: 16, время: ")), qPrintable(note));
        QVERIFY2(
            note.endsWith(QStringLiteral("\rИскомые данные исказились на участках:\rс 2340 h по 237F h")),
            qPrintable(note));
        const SectionMap& map = r.map;
        QCOMPARE(map.SectionStart(map.CurrentSection), 0x2340);
        QCOMPARE(map.SectionLength(map.CurrentSection), 0x40);
        QCOMPARE(ReadAll(path_), Image());
        QVERIFY(!r.study.HasUnrestoredRanges());
        // Everything back as before, the verdicts' history with it.
        QVERIFY(w.huntPanel->isHidden());
        QVERIFY(!w.corruptButton->isHidden());
        for (QAction* a : {w.openFileAction, w.loadResultsAction, w.restoreFileAction, w.undoMapAction,
                           w.patternsAction, w.huntAction})
            QVERIFY2(a->isEnabled(), qPrintable(a->text()));
        QCOMPARE(w.rangeFirst->Value(), 0);
        QCOMPARE(w.rangeLast->Value(), 0x3FFF);
    }

    // The button and Esc alike: the running cycle ends without a verdict,
    // its bytes go back, and the note says how to go on.
    void stopFinishesTheRunningCycle_data() {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("button") << false;
        QTest::newRow("Esc") << true;
    }
    void stopFinishesTheRunningCycle() {
        QFETCH(bool, byKey);
        Rig r;
        r.Open(path_);
        MainWindow& w = r.mainWindow;
        if (byKey) {
            w.show();
            w.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&w));
            w.rangeFirst->setFocus();
        }
        TDiagram atStop;
        r.onJudge = [&](int call) {
            if (call != 3) return;
            QVERIFY(r.study.HasUnrestoredRanges());
            atStop = r.map.Diagram;
            if (byKey)
                QTest::keyClick(w.rangeFirst, Qt::Key_Escape);
            else
                w.stopHuntButton->click();
        };
        r.LinkHunt();
        w.huntAction->trigger();
        QVERIFY(r.WaitForEnd());
        QCOMPARE(r.calls, 3);
        QCOMPARE(r.map.Diagram, atStop);  // the third cycle recorded nothing
        QCOMPARE(ReadAll(path_), Image());
        QVERIFY(!r.study.HasUnrestoredRanges());
        QCOMPARE(r.boxes.shown.size(), 1);
        QVERIFY2(r.boxes.shown[0].text.startsWith(QStringLiteral("Поиск остановлен. Циклов: 3")),
                 qPrintable(r.boxes.shown[0].text));
        QVERIFY(r.boxes.shown[0].text.contains(QStringLiteral("продолжится с того же места")));
    }

    void aJudgeThatStopsShowsTheErrorBox() {
        Rig r;
        r.Open(path_);
        r.onJudge = [&](int call) {
            if (call == 2) r.judge->stopText = "Проверочная команда \"x\" завершилась с кодом 7";
        };
        r.LinkHunt();
        r.mainWindow.huntAction->trigger();
        QVERIFY(r.WaitForEnd());
        QCOMPARE(r.boxes.shown.size(), 1);
        QCOMPARE(r.boxes.shown[0].kind, BoxKind::Error);
        QVERIFY2(r.boxes.shown[0].text.startsWith(QStringLiteral(
                     "Поиск прерван: Проверочная команда \"x\" завершилась с кодом 7\rЦиклов: 2")),
                 qPrintable(r.boxes.shown[0].text));
        QCOMPARE(ReadAll(path_), Image());
    }

    // A close while the hunt runs ends the running cycle first.
    void closeWaitsForTheRunningCycle() {
        Rig r;
        r.Open(path_);
        MainWindow& w = r.mainWindow;
        w.show();
        r.onJudge = [&](int call) {
            if (call == 2) QVERIFY(!w.close());
        };
        r.LinkHunt();
        w.huntAction->trigger();
        QVERIFY(r.WaitForEnd());
        QTRY_VERIFY(!w.isVisible());
        QCOMPARE(ReadAll(path_), Image());
        QCOMPARE(r.calls, 2);
    }

    // A termination signal in the middle: the running cycle ends, its bytes
    // go back, and the program ends without a box.
    void terminationSignalEndsTheHuntInOrder() {
        Rig r;
        r.Open(path_);
        TerminationSignals termination;
        r.mainWindow.endInOrderOn(termination);
        r.onJudge = [&](int call) {
            if (call == 4) emit termination.received(SIGTERM);
        };
        r.LinkHunt();
        r.mainWindow.huntAction->trigger();
        QVERIFY(r.WaitForEnd());
        QCOMPARE(r.calls, 4);
        QVERIFY(r.boxes.shown.isEmpty());
        QCOMPARE(ReadAll(path_), Image());
        QVERIFY(!r.study.HasUnrestoredRanges());
    }

    // Ctrl+H reaches the hunt from a range field as from the menu; the
    // highlighted section is the range offered.
    void ctrlHFromARangeField() {
        Rig r;
        r.Open(path_);
        MainWindow& w = r.mainWindow;
        r.session.changeMap(MapChange::Verdict, [](SectionMap& m) { m.MergeVerdict(0x1000, 0x1FFF, 1); });
        r.cancelDialog = true;
        r.LinkHunt();
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.rangeFirst->setFocus();
        QTest::keyClick(w.rangeFirst, Qt::Key_H, Qt::ControlModifier);
        QCOMPARE(r.asked, 1);
        QCOMPARE(r.offered->First, 0x1000);
        QCOMPARE(r.offered->Last, 0x1FFF);
        QVERIFY(!w.hunting());
    }

    // The dialog alone: where pictures cannot be taken it offers the check
    // command; what it accepts comes back with its judge.
    void dialogOffersTheCheckCommandWhereNoPictureCanBeTaken() {
        FakeMessageBoxes boxes;
        HuntDialogChoices choices;
        PictureJudgeSeam picture;
        picture.unavailable = [] { return QStringLiteral("Нет X11."); };
        HuntDialog d({0x100, 0x1FF, 16, 0x400, false}, 0x1000, true, path_, choices, picture, boxes);
        QVERIFY(!d.pictureChoice->isEnabled());
        QVERIFY(d.checkChoice->isChecked());
        QVERIFY(d.pictureUnavailableLabel->text().startsWith(QStringLiteral("Нет X11.")));
        QCOMPARE(d.firstField->Value(), 0x100);
        QCOMPARE(d.lastField->Value(), 0x1FF);
        QCOMPARE(d.piecesField->value(), 16);
        QCOMPARE(d.piecesField->minimum(), 2);
        QCOMPARE(d.piecesField->maximum(), 4096);
        QCOMPARE(d.smallestField->Value(), 0x400);
        QVERIFY(!d.paralysedCheck->isChecked());
        QCOMPARE(d.paralysedCheck->text(),
                 QStringLiteral("Уточнять и участки, где работа файла парализована"));

        // No command: refused, the dialog stays.
        d.show();
        d.accept();
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown[0].kind, BoxKind::Error);
        QVERIFY(d.isVisible());
        d.commandEdit->setText(QStringLiteral("'unclosed %f"));
        d.accept();
        QCOMPARE(boxes.shown.size(), 2);
        QVERIFY(d.isVisible());

        d.commandEdit->setText(QStringLiteral("/bin/false %f"));
        d.piecesField->setValue(8);
        d.paralysedCheck->setChecked(true);
        d.accept();
        QCOMPARE(boxes.shown.size(), 2);
        QCOMPARE(d.result(), int(QDialog::Accepted));
        HuntStart start = d.take();
        QVERIFY(dynamic_cast<CheckCommandJudge*>(start.judge.get()) != nullptr);
        QCOMPARE(start.settings.First, 0x100);
        QCOMPARE(start.settings.Last, 0x1FF);
        QCOMPARE(start.settings.Pieces, 8);
        QVERIFY(start.settings.SplitParalysed);
        // Remembered for the next hunt of the run.
        QCOMPARE(choices.command, QStringLiteral("/bin/false %f"));
        QCOMPARE(choices.pieces, 8);
    }

    void dialogWithAPictureJudgeHandsItsJudgeOver() {
        FakeMessageBoxes boxes;
        HuntDialogChoices choices;
        bool ready = false;
        QString target;
        PictureJudgeSeam picture;
        picture.setup = new QLabel(QStringLiteral("baseline here"));
        picture.setTarget = [&](const QString& p) { target = p; };
        picture.unavailable = [] { return QString(); };
        picture.notReady = [&] { return ready ? QString() : QStringLiteral("Снимите образец."); };
        picture.makeJudge = [] { return std::make_unique<DiskJudge>(QByteArray()); };
        {
            HuntDialog d({0, 0xFFF, 16, 0x400, false}, 0x1000, true, path_, choices, picture, boxes);
            QCOMPARE(target, path_);
            QVERIFY(d.pictureChoice->isChecked());
            QVERIFY(d.pictureUnavailableLabel->isHidden());
            QVERIFY(!d.commandEdit->isEnabled());
            d.show();
            d.accept();
            QCOMPARE(boxes.shown.size(), 1);
            QCOMPARE(boxes.shown[0].text, QStringLiteral("Снимите образец."));
            ready = true;
            d.accept();
            QCOMPARE(d.result(), int(QDialog::Accepted));
            QVERIFY(dynamic_cast<DiskJudge*>(d.take().judge.get()) != nullptr);
        }
        // The setup is the application's: it outlives the dialog.
        QVERIFY(picture.setup->parent() == nullptr);
        delete picture.setup;
    }

    // The hunt from the command line corrupts as a fresh main window would.
    void startRuleIsTheFreshWindowsRule() {
        App r;
        const CorruptionSettings w = r.session.corruptionSettings();
        const CorruptionSettings s = StartCorruptionSettings();
        QCOMPARE(w.Interval, s.Interval);
        QCOMPARE(w.Filter, s.Filter);
        QCOMPARE(w.ValueLow, s.ValueLow);
        QCOMPARE(w.ValueHigh, s.ValueHigh);
        QCOMPARE(w.Rule, s.Rule);
        QCOMPARE(w.Amount, s.Amount);
        QCOMPARE(w.ConstantValue, s.ConstantValue);
        QCOMPARE(w.SequenceStart, s.SequenceStart);
        QCOMPARE(w.SequenceEnd, s.SequenceEnd);
    }

    void invalidSettingsAreRefused() {
        FakeMessageBoxes boxes;
        HuntDialogChoices choices;
        choices.command = QStringLiteral("/bin/true");
        HuntDialog d({0x200, 0x2FF, 16, 0x400, false}, 0x1000, true, path_, choices, {}, boxes);
        d.show();
        d.lastField->SetValue(0x100);  // before the first
        d.accept();
        QCOMPARE(boxes.shown.size(), 1);
        QVERIFY(boxes.shown[0].text.startsWith(QStringLiteral("Границы изменяемого участка")));
        QVERIFY(d.isVisible());
    }
};

QTEST_MAIN(HuntWindowTest)
#include "hunt_window_test.moc"
