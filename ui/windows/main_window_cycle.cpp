// The corrupt-and-classify cycle and the range buttons of the main window.
#include "ui/windows/main_window.h"

// lib
#include "core/corruption.h"
#include "ui/platform/busy_cursor.h"
#include "ui/platform/command_guard.h"
#include "ui/platform/message_boxes.h"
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

namespace tarvis::ui {

namespace {
std::int32_t ClampToIndex(std::int64_t v) {
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(v, 0, std::numeric_limits<std::int32_t>::max()));
}
}  // namespace

void MainWindow::corruptRange() {
    RunCommand(boxes_, [this] { runCycle(); });
}

void MainWindow::runCycle() {
    if (!session_.study().IsOpen() || !links_.askVerdict) return;

    // The settings are read once; a refusal writes nothing.
    const CorruptionSettings settings = readSettings();
    const bool restore = restoreBox->isChecked();
    const bool autoAdvance = autoAdvanceBox->isChecked();
    CycleUser user;
    user.askVerdict = links_.askVerdict;
    user.whileBusy = [](const std::function<void()>& work) { WithBusyCursor(work); };
    const CycleResult result = session_.runCycle(settings, restore, user);
    if (!result.ran) return;
    if (result.refusal) {
        boxes_.Warning(QString::fromStdString(*result.refusal));
        return;
    }

    // The report and the sample tell what the file holds now.
    showCurrentSectionSample();
    reportLabel->setText(DisplayText(QString::fromStdString(result.report)));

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
    // The fields clamp each value into the file.
    rangeFirst->SetValue(ClampToIndex(std::int64_t{rangeLast->Value()} + 1));
    rangeLast->SetValue(ClampToIndex(std::int64_t{rangeLast->Value()} + stepLength->Value()));
}

void MainWindow::previousRange() {
    rangeLast->SetValue(ClampToIndex(std::int64_t{rangeFirst->Value()} - 1));
    rangeFirst->SetValue(ClampToIndex(std::int64_t{rangeFirst->Value()} - stepLength->Value()));
}

}  // namespace tarvis::ui
