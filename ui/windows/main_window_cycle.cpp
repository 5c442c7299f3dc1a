// The corrupt-and-classify cycle and the range buttons of the main window.
#include "ui/windows/main_window.h"

// lib
#include "core/code_sample.h"
#include "core/corruption.h"
#include "core/cycle_text.h"
#include "core/study_file.h"
#include "sectionmap/section_map.h"
#include "ui/views/section_map_view.h"
#include "ui/platform/busy_cursor.h"
#include "ui/platform/command_guard.h"
#include "ui/platform/message_boxes.h"
#include "ui/windows/question_dialog.h"
#include "ui/views/spin_hex.h"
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

void TForm1::btnCorruptClick() {
    RunCommand(boxes_, [this] { RunCycle(); });
}

void TForm1::RunCycle() {
    if (!study_.IsOpen() || Form2 == nullptr) return;

    // The settings are read once; a refusal writes nothing.
    const CorruptionSettings settings = ReadSettings();
    if (const auto refusal = ValidateSettings(settings)) {
        boxes_.Warning(QString::fromStdString(*refusal));
        return;
    }
    const bool restore = cbRestore->isChecked();
    const bool autoAdvance = cbAuto->isChecked();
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
    Form2->ShowSample(CodeSample(study_, settings.First, length, 24),
                      stepsValues ? ReminderText(settings.ValueLow, settings.ValueHigh) : std::string());
    const int verdict = Form2->exec();
    if (verdict != 0) {
        const TDiagram before = map_.Diagram;
        const std::int32_t current = map_.CurrentSection;
        map_.MergeVerdict(settings.First, settings.Last, static_cast<std::uint8_t>(verdict));
        MapChanged(before, current);
    }
    Views->LayoutSectionMap();
    Views->ScrollToCurrentSection();

    if (restore) {
        const BusyCursor busy;
        study_.RestoreRange(settings.First, length);
    }

    // The report and the sample tell what the file holds now.
    ShowCurrentSectionSample();
    const std::optional<std::int32_t> interval =
        settings.Step != 0 ? std::optional<std::int32_t>(settings.Step) : std::nullopt;
    lbReport->setText(DisplayText(
        QString::fromStdString(CorruptionReport(settings.First, settings.Last, ShowHex, interval, restore))));

    if (autoAdvance) {
        btnNextClick();
        btnCorrupt->setFocus();
    } else {
        EasyHex11->setFocus();
        // Typed over even while the window waits to get the keyboard back.
        EasyHex11->selectAll();
    }
}

void TForm1::btnNextClick() {
    // The fields clamp each value into the file.
    EasyHex11->SetValue(ClampToIndex(std::int64_t{EasyHex12->Value()} + 1));
    EasyHex12->SetValue(ClampToIndex(std::int64_t{EasyHex12->Value()} + EasyHex14->Value()));
}

void TForm1::btnPreviousClick() {
    EasyHex12->SetValue(ClampToIndex(std::int64_t{EasyHex11->Value()} - 1));
    EasyHex11->SetValue(ClampToIndex(std::int64_t{EasyHex11->Value()} - EasyHex14->Value()));
}

}  // namespace tarvis::ui
