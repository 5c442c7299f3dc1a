#pragma once
// Std
#include <string>

namespace tarvis {
class Journal;
}

namespace tarvis::ui {

class MessageBoxes;

// Offers to put back the original bytes of the ranges that a killed run of
// the program left corrupted: every such range, or only those of the study
// file at canonicalPath. A range already back to its original bytes is
// forgotten without a question; anything the user did not answer is asked
// again by the next run. False when the user cancelled or an error box was
// shown.
bool RecoverInterruptedCycles(Journal& journal, MessageBoxes& boxes, bool showHex,
                              const std::string* canonicalPath = nullptr);

}  // namespace tarvis::ui
