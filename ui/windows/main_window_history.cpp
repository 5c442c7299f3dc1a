// The map's undo history, the map kept for the next run and the recent
// files of the main window.
#include "ui/windows/main_window.h"

// lib
#include "core/code_sample.h"
#include "core/study_file.h"
#include "sectionmap/section_map.h"
#include "ui/platform/command_guard.h"
#include "ui/platform/display_text.h"
#include "ui/platform/message_boxes.h"
#include "ui/views/section_map_view.h"
// Qt
#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
// Std
#include <utility>

namespace tarvis::ui {

namespace {

QString WithoutFullStop(QString text) {
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    return text;
}

}  // namespace

void TForm1::MapChanged(const TDiagram& before, std::int32_t currentBefore) {
    keeper_.Changed(before, currentBefore, map_);
    UpdateMapHistoryItems();
    // Written on the keeper's own thread: a failure shows at the change after it.
    if (const auto failure = keeper_.TakeWriteFailure()) {
        boxes_.Warning(
            QStringLiteral("Сожалею. Карту для продолжения работы при следующем запуске не удалось "
                           "сохранить в папку\r'") +
            QFile::decodeName(QByteArray::fromStdString(keeper_.Folder())) + QStringLiteral("'\r(") +
            WithoutFullStop(QString::fromStdString(*failure)) +
            QStringLiteral("). Сохраните результаты работы сами."));
    }
}

void TForm1::OfferKeptMap(std::optional<KeptMapOffer> offer) {
    if (!offer) return;
    QString text = QStringLiteral("Для этого файла сохранилась карта прошлой работы (") +
                   QString::number(offer->Answered) + QStringLiteral(" участков с ответами). ");
    // Enter must not lay a map over bytes it was not made for.
    if (!offer->SameBytes) text += QStringLiteral("Содержимое файла с тех пор изменилось. ");
    text += QStringLiteral("Продолжить работу с ней?");
    const BoxAnswer answer = offer->SameBytes ? boxes_.Confirm(text) : boxes_.ConfirmNoDefault(text);
    if (answer != BoxAnswer::Yes) return;

    // Installed as a results load installs a map.
    TDiagram before = std::exchange(map_.Diagram, std::move(offer->Diagram));
    const std::int32_t current = map_.CurrentSection;
    map_.CurrentSection = 0;
    MapChanged(before, current);
    Views->LayoutSectionMap();
    Memo1->setPlainText(DisplayText(
        QString::fromStdString(CodeSample(study_, 0, map_.Diagram[1].Start - map_.Diagram[0].Start, 12))));
}

void TForm1::nMapUndoClick() {
    RunCommand(boxes_, [this] {
        if (keeper_.Undo(map_)) AfterHistoryStep();
    });
}

void TForm1::nMapRedoClick() {
    RunCommand(boxes_, [this] {
        if (keeper_.Redo(map_)) AfterHistoryStep();
    });
}

void TForm1::AfterHistoryStep() {
    // The map only: the file on disk stays as it is.
    Views->LayoutSectionMap();
    Views->ScrollToCurrentSection();
    ShowCurrentSectionSample();
    UpdateMapHistoryItems();
}

void TForm1::UpdateMapHistoryItems() {
    nMapUndo->setEnabled(keeper_.CanUndo());
    nMapRedo->setEnabled(keeper_.CanRedo());
}

bool TForm1::IsMapHistoryKey(QObject* watched, QEvent* event) const {
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress) return false;
    const auto* w = qobject_cast<QWidget*>(watched);
    if (w == nullptr || w->window() != this) return false;
    const QKeyCombination key = static_cast<QKeyEvent*>(event)->keyCombination();
    for (const QAction* a : {nMapUndo, nMapRedo}) {
        for (const QKeySequence& s : a->shortcuts())
            if (s.count() == 1 && s[0] == key) return true;
    }
    return false;
}

void TForm1::RebuildRecentMenu() {
    // Removed later, not at once: this may run from one of these very items.
    for (QAction* a : nRecent->actions()) {
        nRecent->removeAction(a);
        a->deleteLater();
    }
    const QStringList files = recent_.Files();
    for (const QString& file : files) {
        QAction* item = nRecent->addAction(QString(file).replace(QLatin1Char('&'), QStringLiteral("&&")));
        connect(item, &QAction::triggered, this, [this, file] { RecentFileClick(file); });
    }
    nRecent->menuAction()->setEnabled(!files.isEmpty());
}

void TForm1::RecentFileClick(QString fileName) {
    RunCommand(boxes_, [this, &fileName] {
        if (!SettleChangedFile()) return;
        // Gone since: off the list, and the open says why it cannot be opened.
        if (!QFileInfo::exists(fileName)) {
            recent_.Remove(fileName);
            RebuildRecentMenu();
        }
        OpenStudyPath(fileName);
    });
}

}  // namespace tarvis::ui
