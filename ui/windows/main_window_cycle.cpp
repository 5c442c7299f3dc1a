// The corrupt-and-classify cycle and the range buttons of the main window.
#include "ui/windows/main_window.h"

// lib
#include "core/code_sample.h"
#include "core/corruption.h"
#include "core/cycle_text.h"
#include "core/number_text.h"
#include "core/section_split.h"
#include "core/study_file.h"
#include "sectionmap/section_map.h"
#include "ui/views/section_map_view.h"
#include "ui/platform/busy_cursor.h"
#include "ui/platform/command_guard.h"
#include "ui/platform/message_boxes.h"
#include "ui/windows/question_dialog.h"
#include "ui/views/hex_edit.h"
#include "ui/platform/display_text.h"
#include "ui/views/widget_helpers.h"
// Qt
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
// Std
#include <algorithm>
#include <limits>
#include <optional>
#include <span>

namespace tarvis::ui {

namespace {
std::int32_t ClampToIndex(std::int64_t v) {
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(v, 0, std::numeric_limits<std::int32_t>::max()));
}
}  // namespace

void MainWindow::corruptRange() {
    RunWriteCommand([this] { runCycle(); });
}

void MainWindow::runCycle() {
    if (!study_.IsOpen() || questionDialog == nullptr) return;

    // The settings are read once; a refusal writes nothing.
    const CorruptionSettings settings = readSettings();
    if (const auto refusal = ValidateSettings(settings)) {
        boxes_.Warning(QString::fromStdString(*refusal));
        return;
    }
    const bool restore = restoreBox->isChecked();
    const bool autoAdvance = autoAdvanceBox->isChecked();
    const std::int32_t length = settings.Last - settings.First + 1;

    // Every corruption starts from the bytes as opened, so unrestored ones
    // never pile up.
    {
        const BusyCursor busy;
        const ByteArray changed = TransformRange(study_.OriginalBytes, settings, ProcessRandom());
        study_.CorruptRange(settings.First, changed);
    }

    // The question dialog shows what is on disk now and returns the verdict.
    const bool stepsValues = settings.Rule == ReplaceRule::Increase || settings.Rule == ReplaceRule::Decrease;
    questionDialog->showSample(
        CodeSample(study_, settings.First, length, 24),
        stepsValues ? ReminderText(settings.ValueLow, settings.ValueHigh) : std::string());
    const int verdict = questionDialog->exec();
    if (verdict != 0) map_.MergeVerdict(settings.First, settings.Last, static_cast<std::uint8_t>(verdict));
    mapViews->LayoutSectionMap();
    mapViews->ScrollToCurrentSection();

    if (restore) {
        const BusyCursor busy;
        study_.RestoreRange(settings.First, length);
    }

    // The report and the sample tell what the file holds now.
    showCurrentSectionSample();
    const std::optional<std::int32_t> interval =
        settings.Step != 0 ? std::optional<std::int32_t>(settings.Step) : std::nullopt;
    reportLabel->setText(DisplayText(
        QString::fromStdString(CorruptionReport(settings.First, settings.Last, ShowHex, interval, restore))));

    if (autoAdvance) {
        nextRange();
        corruptButton->setFocus();
    } else {
        rangeFirst->setFocus();
        // Typed over even while the window waits to get the keyboard back.
        rangeFirst->selectAll();
    }
}

void MainWindow::nextRange() {
    if (const std::optional<IndexRange> limit = pieceLimit()) {
        if (const auto next = NextPiece(currentRange(), stepLength->Value(), *limit))
            setWalkRange(*next);
        else
            boxes_.Information(QStringLiteral("Все части участка ") + rangeText(*limit) +
                               QStringLiteral(" пройдены."));
        return;
    }
    // The fields clamp each value into the file.
    rangeFirst->SetValue(ClampToIndex(std::int64_t{rangeLast->Value()} + 1));
    rangeLast->SetValue(ClampToIndex(std::int64_t{rangeLast->Value()} + stepLength->Value()));
}

void MainWindow::previousRange() {
    if (const std::optional<IndexRange> limit = pieceLimit()) {
        // The first piece is as far back as the walk goes.
        if (const auto previous = PreviousPiece(currentRange(), stepLength->Value(), *limit))
            setWalkRange(*previous);
        return;
    }
    rangeLast->SetValue(ClampToIndex(std::int64_t{rangeFirst->Value()} - 1));
    rangeFirst->SetValue(ClampToIndex(std::int64_t{rangeFirst->Value()} - stepLength->Value()));
}

void MainWindow::splitSection() {
    RunCommand(boxes_, [this] {
        if (!study_.IsOpen() || map_.IsEmpty()) return;
        const std::int32_t k = map_.CurrentSection;
        // A map loaded from a results file may reach past this file's end.
        const IndexRange section{map_.SectionStart(k),
                                 std::min(map_.SectionStart(k + 1), study_.Length()) - 1};
        if (section.first > section.last) return;
        const std::optional<int> pieces =
            boxes_.AskNumber(QStringLiteral("Разбить участок на части"),
                             QStringLiteral("На сколько частей разбить участок ") + rangeText(section) +
                                 QStringLiteral("?\r(от 2 до 4096)"),
                             16, 2, 4096);
        if (!pieces) return;
        const SectionSplit split = SplitSection(section, *pieces);
        stepLength->SetValue(split.step);
        setWalkRange(split.firstPiece);
        pieceLimit_ = section;
        rangeFirst->setFocus();
    });
}

std::optional<IndexRange> MainWindow::pieceLimit() {
    // Bounds copied from a section, or any other change of the range the
    // walk did not make, end it too.
    if (pieceLimit_ && currentRange() != walkRange_) pieceLimit_.reset();
    return pieceLimit_;
}

IndexRange MainWindow::currentRange() {
    return {rangeFirst->Value(), rangeLast->Value()};
}

void MainWindow::setWalkRange(IndexRange r) {
    rangeFirst->SetValue(r.first);
    rangeLast->SetValue(r.last);
    walkRange_ = currentRange();
}

QString MainWindow::rangeText(IndexRange r) const {
    const QString unit = ShowHex ? QStringLiteral(" h") : QStringLiteral(" d");
    return QStringLiteral("с ") + QString::fromStdString(IndexText(r.first, ShowHex)) + unit +
           QStringLiteral(" по ") + QString::fromStdString(IndexText(r.last, ShowHex)) + unit;
}

}  // namespace tarvis::ui
