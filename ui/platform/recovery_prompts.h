#pragma once
// lib
#include "core/journal.h"

namespace tarvis::ui {

class MessageBoxes;

// The questions of the recovery of ranges a killed run of the program left
// corrupted, one message box each: whether to put a range's original bytes
// back, or to forget them when the file is gone or its disk is not the one
// mounted. Cancel puts the decision off until the next run.
RecoveryAsker RecoveryQuestions(MessageBoxes& boxes, bool showHex);

}  // namespace tarvis::ui
