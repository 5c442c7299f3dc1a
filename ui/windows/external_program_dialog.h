#pragma once
// lib
#include "session/external_program.h"
// Qt
#include <QDialog>
// Std
#include <functional>
#include <optional>

class QCheckBox;
class QDialogButtonBox;
class QLineEdit;
class QPushButton;

namespace tarvis {
class Session;
}  // namespace tarvis

namespace tarvis::ui {

class FileDialogs;
class MessageBoxes;

// "Внешняя программа…": the program's path, its arguments and whether it is
// ended after each verdict. Reports what the user set; it changes nothing
// itself. A path that cannot be run or arguments that cannot be split are
// refused before the dialog closes.
class ExternalProgramDialog : public QDialog {
    Q_OBJECT
public:
    // choose asks for a program, starting from the path given; nothing when
    // the user cancels or the choice was refused.
    using Chooser = std::function<std::optional<QString>(const QString&)>;

    ExternalProgramDialog(const ExternalProgramSettings& current, Chooser choose, MessageBoxes& boxes,
                          QWidget* parent = nullptr);

    // The settings as the dialog holds them now.
    ExternalProgramSettings settings() const;

    QLineEdit* pathEdit = nullptr;
    QPushButton* chooseButton = nullptr;
    QLineEdit* argumentsEdit = nullptr;
    QCheckBox* closeAfterVerdictCheck = nullptr;
    QDialogButtonBox* buttons = nullptr;

    void done(int result) override;

private:
    ExternalProgramSettings current_;
    Chooser choose_;
    MessageBoxes& boxes_;
};

// The command "Внешняя программа…": the dialog over parent, starting from the
// session's settings; what the user accepts becomes the session's.
void EditExternalProgram(Session& session, FileDialogs& dialogs, MessageBoxes& boxes, QWidget* parent);

// Keeps the session's program settings in settingsFile across runs: reads
// them now and writes them at every change; a failed write is shown in boxes.
void RememberProgramSettings(Session& session, const QString& settingsFile, MessageBoxes& boxes);

}  // namespace tarvis::ui
