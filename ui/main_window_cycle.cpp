// The corrupt-and-classify cycle and the range buttons of the main window.
#include "ui/main_window.h"

// lib
#include "core/code_sample.h"
#include "core/corruption.h"
#include "core/cycle_text.h"
#include "core/number_text.h"
#include "core/section_split.h"
#include "core/study_file.h"
#include "sectionmap/section_map.h"
#include "sectionmap/section_map_view.h"
#include "ui/busy_cursor.h"
#include "ui/command_guard.h"
#include "ui/message_boxes.h"
#include "ui/question_dialog.h"
#include "ui/spin_hex.h"
#include "ui/widget_helpers.h"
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
    if (verdict != 0) map_.MergeVerdict(settings.First, settings.Last, static_cast<std::uint8_t>(verdict));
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
    if (const std::optional<IndexRange> limit = PieceLimit()) {
        const std::optional<IndexRange> next = NextPiece(CurrentRange(), EasyHex14->Value(), *limit);
        if (next) {
            SetRange(*next);
        } else {
            boxes_.Information(QStringLiteral("Все части участка ") + RangeText(*limit) +
                               QStringLiteral(" пройдены."));
        }
        return;
    }
    // The fields clamp each value into the file.
    EasyHex11->SetValue(ClampToIndex(std::int64_t{EasyHex12->Value()} + 1));
    EasyHex12->SetValue(ClampToIndex(std::int64_t{EasyHex12->Value()} + EasyHex14->Value()));
}

void TForm1::btnPreviousClick() {
    if (const std::optional<IndexRange> limit = PieceLimit()) {
        // The first piece is as far back as the walk goes.
        if (const auto previous = PreviousPiece(CurrentRange(), EasyHex14->Value(), *limit))
            SetRange(*previous);
        return;
    }
    EasyHex12->SetValue(ClampToIndex(std::int64_t{EasyHex11->Value()} - 1));
    EasyHex11->SetValue(ClampToIndex(std::int64_t{EasyHex11->Value()} - EasyHex14->Value()));
}

void TForm1::nSplitSectionClick() {
    RunCommand(boxes_, [this] {
        if (!study_.IsOpen() || map_.IsEmpty()) return;
        const std::int32_t k = map_.CurrentSection;
        // A map loaded from a results file may reach past this file's end.
        const IndexRange section{map_.SectionStart(k),
                                 std::min(map_.SectionStart(k + 1), study_.Length()) - 1};
        if (section.first > section.last) return;
        const std::optional<int> pieces =
            boxes_.AskNumber(QStringLiteral("Разбить участок на части"),
                             QStringLiteral("На сколько частей разбить участок ") + RangeText(section) +
                                 QStringLiteral("?\r(от 2 до 4096)"),
                             16, 2, 4096);
        if (!pieces) return;
        const SectionSplit split = SplitSection(section, *pieces);
        EasyHex14->SetValue(split.step);
        SetRange(split.firstPiece);
        pieceLimit_ = section;
        EasyHex11->setFocus();
    });
}

std::optional<IndexRange> TForm1::PieceLimit() {
    // A hand edit of the range, or bounds copied from a section, leave
    // another range in the fields than the walk put there.
    if (pieceLimit_ && CurrentRange() != walkRange_) pieceLimit_.reset();
    return pieceLimit_;
}

IndexRange TForm1::CurrentRange() {
    return {EasyHex11->Value(), EasyHex12->Value()};
}

void TForm1::SetRange(IndexRange r) {
    EasyHex11->SetValue(r.first);
    EasyHex12->SetValue(r.last);
    walkRange_ = CurrentRange();
}

QString TForm1::RangeText(IndexRange r) const {
    const QString unit = ShowHex ? QStringLiteral(" h") : QStringLiteral(" d");
    return QStringLiteral("с ") + QString::fromStdString(IndexText(r.first, ShowHex)) + unit +
           QStringLiteral(" по ") + QString::fromStdString(IndexText(r.last, ShowHex)) + unit;
}

}  // namespace tarvis::ui
