#pragma once
// lib
#include "session/session.h"
// Qt
#include <QObject>
// Std
#include <array>
#include <cstdint>
#include <functional>
#include <utility>

class QAbstractButton;
class QRadioButton;

namespace tarvis::ui {

class HexEdit;

// The range fields and the controls of the three corruption groups, tied to
// the session's range and cycle settings: an edit of a control goes to the
// session at once, and whatever changes the session's (a command, the hunt,
// another open) the controls show. Only the controls that differ from the
// session are written, so an edit on its way is never written back over, and
// what a write makes a control signal finds the session holding it already.
class CycleControls : public QObject {
    Q_OBJECT
public:
    // The controls, built and laid out by their window.
    struct Controls {
        HexEdit* rangeFirst = nullptr;
        HexEdit* rangeLast = nullptr;
        QAbstractButton* intervalCheck = nullptr;
        HexEdit* interval = nullptr;
        QAbstractButton* restoreCheck = nullptr;
        QAbstractButton* autoAdvanceCheck = nullptr;
        QRadioButton* rangeFilter = nullptr;
        QRadioButton* allBytesFilter = nullptr;
        QRadioButton* singleValueFilter = nullptr;
        HexEdit* filterLow = nullptr;
        HexEdit* filterHigh = nullptr;
        HexEdit* filterValue = nullptr;
        QRadioButton* increaseRule = nullptr;
        QRadioButton* decreaseRule = nullptr;
        QRadioButton* constantRule = nullptr;
        QRadioButton* sequenceRule = nullptr;
        QRadioButton* randomRule = nullptr;
        HexEdit* amount = nullptr;
        HexEdit* constantValue = nullptr;
        HexEdit* sequenceStart = nullptr;
        HexEdit* sequenceEnd = nullptr;
    };

    CycleControls(Session& session, const Controls& controls, QObject* parent = nullptr);

    // The fields as a command reads them: an emptied one counts as 0, a value
    // below its lower limit as the limit, both shown and told to the session.
    void settle();

private:
    struct FlagControl {
        QAbstractButton* check;
        bool CycleSettings::*flag;
    };
    struct ByteControl {
        HexEdit* field;
        std::uint8_t& (*value)(CycleSettings&);
    };
    std::array<FlagControl, 3> flagControls() const;
    std::array<ByteControl, 7> byteControls() const;
    std::array<std::pair<QRadioButton*, ValueFilter>, 3> filterButtons() const;
    std::array<std::pair<QRadioButton*, ReplaceRule>, 5> ruleButtons() const;

    void connectControls();
    // One control's edit over the session's settings as they are now.
    void editCycleSettings(const std::function<void(CycleSettings&)>& edit);
    void showRange();
    void showCycleSettings();
    void showRangeLimit();

    Session& session_;
    Controls c_;
};

}  // namespace tarvis::ui
