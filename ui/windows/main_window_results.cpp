// The results file commands of the main window: save the map, load it back.
#include "ui/windows/main_window.h"

// lib
#include "core/code_sample.h"
#include "core/study_file.h"
#include "sectionmap/results_file.h"
#include "sectionmap/section_map.h"
#include "ui/platform/busy_cursor.h"
#include "ui/platform/command_guard.h"
#include "ui/platform/file_dialogs.h"
#include "ui/platform/message_boxes.h"
#include "ui/platform/display_text.h"
#include "ui/views/widget_helpers.h"
// Qt
#include <QFile>
#include <QPlainTextEdit>
// Std
#include <ctime>
#include <span>
#include <string>

namespace tarvis::ui {

namespace {

const QString kResultsFilter = QStringLiteral("Все файлы|*.*|файлы сохранения (*.txt)|*.txt");

// The time of day in the locale's own time representation (the C library's
// %X, which Qt's start-up has bound to the user's locale).
std::string LongTimeText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[64];
    const std::size_t n = std::strftime(buf, sizeof buf, "%X", &local);
    return std::string(buf, n);
}

}  // namespace

void MainWindow::saveResults() {
    RunCommand(boxes_, [this] { writeResults(); });
}

void MainWindow::loadResults() {
    RunCommand(boxes_, [this] { readResults(); });
}

void MainWindow::writeResults() {
    SaveDialogState& saveDialog = dialogs_.saveState;
    saveDialog.Filter = kResultsFilter;
    saveDialog.FilterIndex = 2;
    saveDialog.DefaultExt = QStringLiteral("txt");
    const auto chosen = dialogs_.ExecuteSave(saveDialog);
    if (!chosen) return;

    {
        const BusyCursor busy;
        // The header is Windows-1251 text, the locale's time format included.
        const std::string text =
            FormatResultsFile(session_.map().Diagram, FileNamePart(session_.study().StudyFileName),
                              Utf8ToCp1251(LongTimeText()));
        WriteNewFile(QFile::encodeName(*chosen).toStdString(),
                     std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    }
    boxes_.Information(QStringLiteral("Данные, по которым построена диаграмма, сохранены в файл."));
}

void MainWindow::readResults() {
    OpenDialogState& openDialog = dialogs_.openState;
    openDialog.Title = QStringLiteral("Выберите файл с сохранением");
    openDialog.Filter = kResultsFilter;
    openDialog.FilterIndex = 2;
    openDialog.ProgramFilterIndex = 0;
    const auto chosen = dialogs_.ExecuteOpen(openDialog);
    if (!chosen) return;

    // A pipe or a device would block the load or never end it; a file
    // picked by mistake is given up at its first part that is no entry.
    ResultsFileLoad file =
        WithBusyCursor([&] { return LoadResultsFile(QFile::encodeName(*chosen).toStdString()); });
    if (file.status == ResultsFileLoad::CannotOpen) {
        boxes_.Error(QStringLiteral("Данный файл не удалось открыть. Операция отменяется."));
        return;
    }

    std::optional<TDiagram>& loaded = file.map;
    const QString readError =
        QStringLiteral("При загрузке информации произошла ошибка. Операция отменяется.");
    if (!loaded) {
        boxes_.Error(readError);
        return;
    }
    // The length check comes first so that a map for another file is named
    // as such; a map the views and the merge could not live with is refused
    // like an unreadable one.
    const StudyFile& study = session_.study();
    if (study.IsOpen() && loaded->back().Start != study.Length()) {
        boxes_.Warning(
            QStringLiteral("Полученные сведения предназначены для файла иной длины, чем загружен в программу "
                           "сейчас. Операция отменяется."));
        return;
    }
    if (!ValidateLoadedMap(*loaded)) {
        boxes_.Error(readError);
        return;
    }

    // The views follow the session's map at once.
    const std::int32_t current =
        study.IsOpen() ? 0 : ClampCurrentSection(session_.map().CurrentSection, *loaded);
    session_.replaceMap(std::move(*loaded), current, MapChange::Loaded);
    if (!study.IsOpen()) {
        sampleMemo->setPlainText(
            DisplayText(QStringLiteral("Посколько файл не загружен,\r\nпросмотр образца кода невозможен")));
        return;
    }
    const SectionMap& map = session_.map();
    sampleMemo->setPlainText(DisplayText(
        QString::fromStdString(CodeSample(study, 0, map.Diagram[1].Start - map.Diagram[0].Start, 12))));
}

}  // namespace tarvis::ui
