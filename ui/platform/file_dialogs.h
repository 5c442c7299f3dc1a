#pragma once
// Qt
#include <QString>
// Std
#include <optional>

namespace tarvis::ui {

// Settings of a file dialog as its users set them. Filters are
// pipe-separated: "Description|pattern;pattern|Description|pattern", FilterIndex counts
// from 1. The program's open dialog is one object shared by three commands,
// each setting its own title and filter; FileName is what the dialog last held.
struct OpenDialogState {
    QString Title;
    QString Filter;
    int FilterIndex = 1;
    QString FileName;
    // When set, the dialog opens in this folder with no file preselected,
    // whatever FileName holds.
    QString Directory;
    // 1-based filter entry that lists programs (files with the execute bit)
    // whatever its pattern says; 0 when there is none.
    int ProgramFilterIndex = 0;
};

struct SaveDialogState {
    QString Title;  // empty: the platform's default
    QString Filter;
    int FilterIndex = 1;
    QString DefaultExt;
    QString FileName;
};

// The seam for file dialogs. Execute returns the chosen full path, or nothing
// when the user cancelled; a chosen path is also stored in FileName.
class FileDialogs {
public:
    virtual ~FileDialogs() = default;

    // The program's one open dialog (the study file, the results file, the
    // external program) and one save dialog.
    OpenDialogState openState;
    SaveDialogState saveState;

    virtual std::optional<QString> ExecuteOpen(OpenDialogState& state) = 0;
    virtual std::optional<QString> ExecuteSave(SaveDialogState& state) = 0;
};

// QFileDialog, with a question before an existing file is overwritten.
class QtFileDialogs : public FileDialogs {
public:
    std::optional<QString> ExecuteOpen(OpenDialogState& state) override;
    std::optional<QString> ExecuteSave(SaveDialogState& state) override;
};

// "Все файлы|*.*|NES (*.nes)|*.nes" -> Qt name filters. "*.*" becomes "*",
// since on this platform a name need not have a dot. The entry at
// programIndex (1-based) matches every name: which files are programs is
// decided by their execute bit, not by their name.
QStringList QtNameFilters(const QString& filter, int programIndex = 0);

}  // namespace tarvis::ui
