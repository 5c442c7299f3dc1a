// The corrupt-and-classify cycle and the range buttons of the main window.
#include "ui/windows/main_window.h"

// lib
#include "core/corruption.h"
#include "core/number_text.h"
#include "core/section_split.h"
#include "core/study_file.h"
#include "sectionmap/section_map.h"
#include "ui/platform/busy_cursor.h"
#include "ui/platform/command_guard.h"
#include "ui/views/cycle_controls.h"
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
    if (hunting()) return;
    RunWriteCommand([this] { runCycle(); });
}

void MainWindow::runCycle() {
    if (!session_.study().IsOpen() || !links_.askVerdict) return;

    // The cycle takes the session's settings once; a refusal writes nothing.
    cycleControls_->settle();
    const bool autoAdvance = session_.cycleSettings().autoAdvance;
    CycleUser user;
    user.askVerdict = links_.askVerdict;
    user.whileBusy = [](const std::function<void()>& work) { WithBusyCursor(work); };
    const CycleResult result = session_.runCycle(user);
    if (!result.ran) return;
    if (result.refusal) {
        boxes_.Warning(QString::fromStdString(*result.refusal));
        return;
    }

    // The report tells what the file holds now; the sample followed the session.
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
    cycleControls_->settle();
    if (const std::optional<IndexRange> limit = pieceLimit()) {
        if (const auto next = NextPiece(currentRange(), advanceLength->Value(), *limit))
            setWalkRange(*next);
        else
            boxes_.Information(QStringLiteral("Все части участка ") + rangeText(*limit) +
                               QStringLiteral(" пройдены."));
        return;
    }
    // The session keeps each end inside the file.
    const std::int64_t last = session_.rangeLast();
    session_.setRange(ClampToIndex(last + 1), ClampToIndex(last + advanceLength->Value()));
}

void MainWindow::previousRange() {
    cycleControls_->settle();
    if (const std::optional<IndexRange> limit = pieceLimit()) {
        // The first piece is as far back as the walk goes.
        if (const auto previous = PreviousPiece(currentRange(), advanceLength->Value(), *limit))
            setWalkRange(*previous);
        return;
    }
    const std::int64_t first = session_.rangeFirst();
    session_.setRange(ClampToIndex(first - advanceLength->Value()), ClampToIndex(first - 1));
}

void MainWindow::splitSection() {
    RunCommand(boxes_, [this] {
        const StudyFile& study = session_.study();
        const SectionMap& map = session_.map();
        if (!study.IsOpen() || map.IsEmpty()) return;
        const std::int32_t k = map.CurrentSection;
        // A map loaded from a results file may reach past this file's end.
        const IndexRange section{map.SectionStart(k), std::min(map.SectionStart(k + 1), study.Length()) - 1};
        if (section.first > section.last) return;
        const std::optional<int> pieces =
            boxes_.AskNumber(QStringLiteral("Разбить участок на части"),
                             QStringLiteral("На сколько частей разбить участок ") + rangeText(section) +
                                 QStringLiteral("?\r(от 2 до 4096)"),
                             16, 2, 4096);
        if (!pieces) return;
        const SectionSplit split = SplitSection(section, *pieces);
        advanceLength->SetValue(split.pieceLength);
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
    return session_.range();
}

void MainWindow::setWalkRange(IndexRange r) {
    session_.setRange(r);
    walkRange_ = currentRange();
}

QString MainWindow::rangeText(IndexRange r) const {
    return QString::fromStdString(RangeText(r.first, r.last, session_.showHex()));
}

}  // namespace tarvis::ui
