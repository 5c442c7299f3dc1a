// The automatic hunt in the main window: its dialog through the link, the
// progress panel while it runs, the commands held back meanwhile, and the
// closing note.

// lib
#include "ui/platform/command_guard.h"
#include "ui/views/cycle_controls.h"
#include "ui/platform/message_boxes.h"
#include "ui/views/hex_edit.h"
#include "ui/views/section_map_view.h"
#include "ui/windows/main_window.h"
// Qt
#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>

namespace tarvis::ui {

namespace {

QString Duration(std::chrono::milliseconds time) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(time).count();
    if (seconds < 60) return QStringLiteral("%1 с").arg(seconds);
    if (seconds < 3600) return QStringLiteral("%1 мин %2 с").arg(seconds / 60).arg(seconds % 60);
    return QStringLiteral("%1 ч %2 мин").arg(seconds / 3600).arg(seconds / 60 % 60);
}

// A long list of finds is cut short: the map shows them all.
constexpr std::size_t kListedPieces = 20;

}  // namespace

void MainWindow::setUpHunt() {
    huntPanel = new QWidget(client);
    huntPanel->setGeometry(8, 516, 305, 69);
    huntLabel = new QLabel(huntPanel);
    huntLabel->setGeometry(0, 0, 305, 30);
    huntLabel->setWordWrap(true);
    huntProgress = new QProgressBar(huntPanel);
    huntProgress->setGeometry(0, 36, 200, 22);
    stopHuntButton = new QPushButton(QStringLiteral("Остановить"), huntPanel);
    stopHuntButton->setGeometry(210, 34, 95, 25);
    stopHuntButton->setToolTip(
        QStringLiteral("Текущий цикл завершится, его байты будут восстановлены (Esc)"));
    huntPanel->hide();
    stopHuntShortcut = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    stopHuntShortcut->setEnabled(false);
    connect(stopHuntButton, &QPushButton::clicked, this, [this] { stopHunt(); });
    connect(stopHuntShortcut, &QShortcut::activated, this, [this] { stopHunt(); });
}

void MainWindow::autoHunt() {
    RunCommand(boxes_, [this] {
        const SectionMap& map = session_.map();
        if (hunt_ || !session_.study().IsOpen() || map.IsEmpty() || !links_.askHunt) return;
        // The highlighted section by default; the one section of a fresh map is the whole file.
        const std::int32_t k = map.CurrentSection;
        HuntSettings range;
        range.First = map.SectionStart(k);
        range.Last = std::min(map.SectionStart(k + 1), session_.study().Length()) - 1;
        if (range.First > range.Last) range = {0, session_.study().Length() - 1};
        std::optional<HuntStart> start = links_.askHunt(range);
        if (!start || !start->judge) return;
        startHunt(std::move(*start));
    });
}

void MainWindow::startHunt(HuntStart start) {
    // Each cycle of the hunt corrupts as the groups say now.
    cycleControls_->settle();
    const CorruptionSettings rule = session_.corruptionSettings();
    huntJudge_ = std::move(start.judge);
    hunt_ = std::make_unique<Hunt>(session_, *huntJudge_);
    connect(hunt_.get(), &Hunt::started, this, [this](const HuntProgress& p) { showHuntProgress(p); });
    connect(hunt_.get(), &Hunt::progressed, this, [this](const HuntProgress& p) { showHuntProgress(p); });
    connect(hunt_.get(), &Hunt::finished, this, [this](const HuntOutcome& o) { endHunt(o); });
    holdForHunt(true);
    if (const auto refusal = hunt_->start(start.settings, rule)) {
        holdForHunt(false);
        releaseHunt();
        boxes_.Error(QString::fromStdString(*refusal));
        return;
    }
    // The fields show where the hunt runs.
    pieceLimit_.reset();
    session_.setRange(start.settings.First, start.settings.Last);
}

void MainWindow::stopHunt() {
    if (!hunt_) return;
    huntLabel->setText(QStringLiteral("Поиск останавливается: текущий цикл завершается…"));
    hunt_->stop();
}

void MainWindow::holdForHunt(bool hold) {
    // Everything that writes the file or changes the map waits for the hunt.
    const QList<QAction*> actions = {openFileAction,    recentFilesMenu->menuAction(),
                                     loadResultsAction, restoreFileAction,
                                     patternsAction,    huntAction};
    if (hold) {
        heldActions_.clear();
        for (QAction* a : actions)
            if (a->isEnabled()) heldActions_.append(a);
        for (QAction* a : actions) a->setEnabled(false);
        corruptButton->hide();
        reportLabel->hide();
        huntLabel->setText(QStringLiteral("Поиск начинается…"));
        huntProgress->setValue(0);
        huntPanel->show();
        huntPanel->raise();
    } else {
        for (QAction* a : std::as_const(heldActions_)) a->setEnabled(true);
        heldActions_.clear();
        huntPanel->hide();
        corruptButton->show();
        reportLabel->show();
    }
    stopHuntShortcut->setEnabled(hold);
    showMapHistory();
}

void MainWindow::showHuntProgress(const HuntProgress& p) {
    QString text = QStringLiteral("Цикл %1, уровень %2, осталось участков: %3")
                       .arg(p.cycles)
                       .arg(p.level)
                       .arg(p.piecesLeft);
    if (p.timeLeft) text += QStringLiteral(", ещё около ") + Duration(*p.timeLeft);
    huntLabel->setText(text);
    huntProgress->setRange(0, static_cast<int>(std::max<std::size_t>(p.levelPieces, 1)));
    huntProgress->setValue(static_cast<int>(p.levelPieces - p.piecesLeft));
}

void MainWindow::releaseHunt() {
    // The hunt may still be on the stack of the signal that ended it.
    Hunt* hunt = hunt_.release();
    HuntJudge* judge = huntJudge_.release();
    if (!hunt) return;
    connect(hunt, &QObject::destroyed, [judge] { delete judge; });
    hunt->deleteLater();
}

void MainWindow::endHunt(const HuntOutcome& outcome) {
    releaseHunt();
    holdForHunt(false);
    if (exitAfterHunt_) {
        restoreUnrestoredRanges();
        QCoreApplication::exit(0);
        return;
    }
    const SectionMap& map = session_.map();
    if (!outcome.found.empty() && !map.IsEmpty()) {
        const std::int32_t first = outcome.found.front().First;
        for (std::int32_t k = map.SectionCount() - 1; k >= 0; --k)
            if (map.SectionStart(k) <= first) {
                session_.setCurrentSection(k);
                break;
            }
        mapViews->ScrollToCurrentSection();
        showCurrentSectionSample();
    }
    const QString summary =
        QStringLiteral("Циклов: %1, время: %2.").arg(outcome.cycles).arg(Duration(outcome.elapsed));
    QString found;
    if (!outcome.found.empty()) {
        found = QStringLiteral("\rИскомые данные исказились на участках:");
        for (std::size_t i = 0; i < outcome.found.size() && i < kListedPieces; ++i)
            found += QLatin1Char('\r') + rangeText({outcome.found[i].First, outcome.found[i].Last});
        if (outcome.found.size() > kListedPieces)
            found +=
                QStringLiteral("\rи ещё %1 (они видны на карте)").arg(outcome.found.size() - kListedPieces);
    }
    switch (outcome.end) {
        case HuntOutcome::End::Done:
            boxes_.Information(QStringLiteral("Поиск окончен. ") + summary +
                               (found.isEmpty()
                                    ? QStringLiteral("\rУчастков, где искомые данные исказились, не найдено.")
                                    : found));
            break;
        case HuntOutcome::End::Stopped:
            boxes_.Information(QStringLiteral("Поиск остановлен. ") + summary +
                               QStringLiteral("\rЗапущенный снова, он продолжится с того же места.") + found);
            break;
        case HuntOutcome::End::Failed:
            boxes_.Error(QStringLiteral("Поиск прерван: ") + QString::fromStdString(outcome.reason) +
                         QLatin1Char('\r') + summary + found);
            break;
    }
    if (closeAfterHunt_) {
        closeAfterHunt_ = false;
        close();
    }
}

bool MainWindow::holdCloseForHunt(QCloseEvent* event) {
    if (!hunt_) return false;
    // The running cycle puts its bytes back first; the close follows.
    closeAfterHunt_ = true;
    stopHunt();
    event->ignore();
    return true;
}

}  // namespace tarvis::ui
