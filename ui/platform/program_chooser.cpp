#include "ui/platform/program_chooser.h"

// lib
#include "session/external_program.h"
#include "ui/platform/file_dialogs.h"
#include "ui/platform/message_boxes.h"
// Qt
#include <QDir>
#include <QFileInfo>

namespace tarvis::ui {

std::optional<QString> ChooseProgramFile(FileDialogs& dialogs, MessageBoxes& boxes, const QString& current) {
    OpenDialogState& open = dialogs.openState;
    // The shared dialog keeps the file name the other commands gave it: a
    // program never comes preselected there, nor the study file here.
    const QString keptFileName = open.FileName;
    open.Title = QStringLiteral("Определите программу для запуска файла");
    open.Filter = QStringLiteral("Все файлы|*.*|Исполняемые файлы|*");
    open.FilterIndex = 2;
    // Programs here carry the execute bit rather than a name ending.
    open.ProgramFilterIndex = 2;
    open.Directory = current.isEmpty() ? QDir::homePath() : QFileInfo(current).absolutePath();
    std::optional<QString> chosen = dialogs.ExecuteOpen(open);
    open.ProgramFilterIndex = 0;
    open.Directory.clear();
    open.FileName = keptFileName;
    if (!chosen) return std::nullopt;
    if (!IsExecutableFile(*chosen)) {
        boxes.Warning(
            QStringLiteral("Этот файл нельзя запустить как программу: у него нет права на выполнение.\r") +
            *chosen);
        return std::nullopt;
    }
    return chosen;
}

}  // namespace tarvis::ui
