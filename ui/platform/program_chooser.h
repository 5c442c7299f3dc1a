#pragma once
// Qt
#include <QString>
// Std
#include <optional>

namespace tarvis::ui {

class FileDialogs;
class MessageBoxes;

// The chooser of the external program, in the program's shared open dialog:
// it starts in the folder of the current program (at home without one) and
// leaves the dialog to the other commands as they left it. A file without
// the execute bit is refused with a warning; nothing comes back then, nor
// when the user cancels.
std::optional<QString> ChooseProgramFile(FileDialogs& dialogs, MessageBoxes& boxes, const QString& current);

}  // namespace tarvis::ui
