// The map's undo history, the map kept for the next run and the recent
// files of the main window.
#include "ui/windows/main_window.h"

// lib
#include "core/code_sample.h"
#include "core/study_file.h"
#include "session/session.h"
#include "ui/platform/command_guard.h"
#include "ui/platform/display_text.h"
#include "ui/platform/message_boxes.h"
// Qt
#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>

namespace tarvis::ui {

namespace {

QString WithoutFullStop(QString text) {
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    return text;
}

}  // namespace

void MainWindow::offerKeptMap() {
    std::optional<KeptMapOffer> offer = session_.takeKeptMap();
    if (!offer) return;
    QString text = QStringLiteral("Для этого файла сохранилась карта прошлой работы (") +
                   QString::number(offer->Answered) + QStringLiteral(" участков с ответами). ");
    // Enter must not lay a map over bytes it was not kept for.
    if (!offer->SameBytes) text += QStringLiteral("Содержимое файла с тех пор изменилось. ");
    text += QStringLiteral("Продолжить работу с ней?");
    const BoxAnswer answer = offer->SameBytes ? boxes_.Confirm(text) : boxes_.ConfirmNoDefault(text);
    if (answer != BoxAnswer::Yes) return;
    // Taken up as a results load takes a map.
    session_.replaceMap(std::move(offer->Diagram), 0, MapChange::Loaded);
    const SectionMap& map = session_.map();
    sampleMemo->setPlainText(DisplayText(QString::fromStdString(
        CodeSample(session_.study(), 0, map.Diagram[1].Start - map.Diagram[0].Start, 12))));
}

void MainWindow::reportKeptMapFailure() {
    const std::optional<std::string> failure = session_.takeKeptMapFailure();
    if (!failure) return;
    boxes_.Warning(
        QStringLiteral("Сожалею. Карту для продолжения работы при следующем запуске не удалось сохранить в "
                       "папку\r'") +
        QFile::decodeName(QByteArray::fromStdString(session_.keptMapFolder())) + QStringLiteral("'\r(") +
        WithoutFullStop(QString::fromStdString(*failure)) +
        QStringLiteral("). Сохраните результаты работы сами."));
}

void MainWindow::undoMapChange() {
    if (hunting()) return;
    RunCommand(boxes_, [this] { session_.undoMapChange(); });
}

void MainWindow::redoMapChange() {
    if (hunting()) return;
    RunCommand(boxes_, [this] { session_.redoMapChange(); });
}

void MainWindow::showMapHistory() {
    undoMapAction->setEnabled(!hunting() && session_.canUndoMapChange());
    redoMapAction->setEnabled(!hunting() && session_.canRedoMapChange());
}

bool MainWindow::isMapHistoryKey(QObject* watched, QEvent* event) const {
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress) return false;
    const auto* w = qobject_cast<QWidget*>(watched);
    if (w == nullptr || w->window() != this) return false;
    const QKeyCombination key = static_cast<QKeyEvent*>(event)->keyCombination();
    for (const QAction* a : {undoMapAction, redoMapAction}) {
        for (const QKeySequence& s : a->shortcuts())
            if (s.count() == 1 && s[0] == key) return true;
    }
    return false;
}

void MainWindow::showRecentFiles() {
    // Removed later, not at once: this may run from one of these very items.
    for (QAction* a : recentFilesMenu->actions()) {
        recentFilesMenu->removeAction(a);
        a->deleteLater();
    }
    const QStringList files = session_.recentFiles();
    for (const QString& file : files) {
        QAction* item =
            recentFilesMenu->addAction(QString(file).replace(QLatin1Char('&'), QStringLiteral("&&")));
        connect(item, &QAction::triggered, this, [this, file] { openRecentFile(file); });
    }
    recentFilesMenu->menuAction()->setEnabled(!files.isEmpty());
}

void MainWindow::openRecentFile(const QString& fileName) {
    // A copy: the item that holds the name may go while the open runs.
    const QString path = fileName;
    RunCommand(boxes_, [this, &path] {
        if (!settleChangedFile()) return;
        // Gone since: off the list, and the open says why it cannot be opened.
        if (!QFileInfo::exists(path)) session_.forgetRecentFile(path);
        openStudyPath(path);
    });
}

}  // namespace tarvis::ui
