#include "ui/views/cycle_controls.h"

// lib
#include "ui/views/hex_edit.h"
// Qt
#include <QAbstractButton>
#include <QRadioButton>
#include <QSignalBlocker>
// Std
#include <initializer_list>

namespace tarvis::ui {

CycleControls::CycleControls(Session& session, const Controls& controls, QObject* parent)
    : QObject(parent), session_(session), c_(controls) {
    showRangeLimit();
    showRange();
    showCycleSettings();
    connectControls();
    // Before the window's own news of the open: its range is set into fields
    // that reach the new file's end.
    connect(&session_, &Session::fileOpened, this, [this] { showRangeLimit(); });
    connect(&session_, &Session::rangeChanged, this, [this] { showRange(); });
    connect(&session_, &Session::cycleSettingsChanged, this, [this] { showCycleSettings(); });
}

std::array<CycleControls::FlagControl, 3> CycleControls::flagControls() const {
    return {{{c_.intervalCheck, &CycleSettings::everyNth},
             {c_.restoreCheck, &CycleSettings::restore},
             {c_.autoAdvanceCheck, &CycleSettings::autoAdvance}}};
}

std::array<CycleControls::ByteControl, 7> CycleControls::byteControls() const {
    using S = CycleSettings;
    return {{{c_.filterLow, [](S& s) -> std::uint8_t& { return s.filter.low; }},
             {c_.filterHigh, [](S& s) -> std::uint8_t& { return s.filter.high; }},
             {c_.filterValue, [](S& s) -> std::uint8_t& { return s.filter.single; }},
             {c_.amount, [](S& s) -> std::uint8_t& { return s.rule.amount; }},
             {c_.constantValue, [](S& s) -> std::uint8_t& { return s.rule.constant; }},
             {c_.sequenceStart, [](S& s) -> std::uint8_t& { return s.rule.sequenceStart; }},
             {c_.sequenceEnd, [](S& s) -> std::uint8_t& { return s.rule.sequenceEnd; }}}};
}

std::array<std::pair<QRadioButton*, ValueFilter>, 3> CycleControls::filterButtons() const {
    return {{{c_.rangeFilter, ValueFilter::Range},
             {c_.allBytesFilter, ValueFilter::All},
             {c_.singleValueFilter, ValueFilter::Single}}};
}

std::array<std::pair<QRadioButton*, ReplaceRule>, 5> CycleControls::ruleButtons() const {
    return {{{c_.increaseRule, ReplaceRule::Increase},
             {c_.decreaseRule, ReplaceRule::Decrease},
             {c_.constantRule, ReplaceRule::Constant},
             {c_.sequenceRule, ReplaceRule::Sequence},
             {c_.randomRule, ReplaceRule::Random}}};
}

void CycleControls::connectControls() {
    for (HexEdit* field : {c_.rangeFirst, c_.rangeLast})
        connect(field, &HexEdit::changed, this,
                [this] { session_.setRange(c_.rangeFirst->Value(), c_.rangeLast->Value()); });
    for (const FlagControl& f : flagControls()) {
        connect(f.check, &QAbstractButton::toggled, this,
                [this, f](bool on) { editCycleSettings([&](CycleSettings& s) { s.*f.flag = on; }); });
    }
    connect(c_.interval, &HexEdit::changed, this,
            [this] { editCycleSettings([this](CycleSettings& s) { s.interval = c_.interval->Value(); }); });
    for (const ByteControl& b : byteControls()) {
        connect(b.field, &HexEdit::changed, this, [this, b] {
            editCycleSettings(
                [&](CycleSettings& s) { b.value(s) = static_cast<std::uint8_t>(b.field->Value()); });
        });
    }
    // Only the button that comes on is told: the one going off says nothing new.
    for (const auto& [button, filter] : filterButtons()) {
        connect(button, &QRadioButton::toggled, this, [this, kind = filter](bool on) {
            if (on) editCycleSettings([kind](CycleSettings& s) { s.filter.kind = kind; });
        });
    }
    for (const auto& [button, rule] : ruleButtons()) {
        connect(button, &QRadioButton::toggled, this, [this, kind = rule](bool on) {
            if (on) editCycleSettings([kind](CycleSettings& s) { s.rule.kind = kind; });
        });
    }
}

void CycleControls::editCycleSettings(const std::function<void(CycleSettings&)>& edit) {
    CycleSettings settings = session_.cycleSettings();
    edit(settings);
    session_.setCycleSettings(settings);
}

// An edit of either range field tells both ends: written one by one, the
// first would tell the session half of the new range. Nothing else listens
// to what the range fields signal.
void CycleControls::showRange() {
    const QSignalBlocker first(c_.rangeFirst);
    const QSignalBlocker last(c_.rangeLast);
    c_.rangeFirst->ShowValue(session_.rangeFirst());
    c_.rangeLast->ShowValue(session_.rangeLast());
}

// The session is read afresh for every control: a control written here tells
// the session what it holds already, and nothing is shown from a stale copy.
// The controls are not blocked: the window follows what they show.
void CycleControls::showCycleSettings() {
    const CycleSettings& s = session_.cycleSettings();
    for (const FlagControl& f : flagControls()) f.check->setChecked(s.*f.flag);
    c_.interval->ShowValue(s.interval);
    for (const ByteControl& b : byteControls()) {
        CycleSettings now = s;
        b.field->ShowValue(b.value(now));
    }
    for (const auto& [button, kind] : filterButtons())
        if (kind == s.filter.kind) button->setChecked(true);
    for (const auto& [button, kind] : ruleButtons())
        if (kind == s.rule.kind) button->setChecked(true);
}

// The session has kept its range inside the file already.
void CycleControls::showRangeLimit() {
    const QSignalBlocker first(c_.rangeFirst);
    const QSignalBlocker last(c_.rangeLast);
    for (HexEdit* f : {c_.rangeFirst, c_.rangeLast}) f->SetValueMax(session_.lastIndex());
}

void CycleControls::settle() {
    // As the cycle has always read them: each read renders an emptied field
    // as 0 and lifts a value below the field's limit, and the session hears
    // of it as of any edit.
    const CycleSettings& s = session_.cycleSettings();
    c_.rangeFirst->Value();
    c_.rangeLast->Value();
    if (s.everyNth) c_.interval->Value();
    if (s.filter.kind == ValueFilter::Range) {
        c_.filterLow->Value();
        c_.filterHigh->Value();
    } else if (s.filter.kind == ValueFilter::Single) {
        c_.filterValue->Value();
    }
    for (HexEdit* f : {c_.amount, c_.constantValue, c_.sequenceStart, c_.sequenceEnd}) f->Value();
}

}  // namespace tarvis::ui
