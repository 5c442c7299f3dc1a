/*
 * Runs Qt's open and save dialogs from a state object. The pipe-separated filter is turned into Qt
 * name filters, the 1-based index picks the starting one, and an accepted path is both stored in
 * the state and returned. A cancelled dialog returns nothing and leaves the state as it was. For
 * opening, a proxy model can also hide files that are not executable while the program entry is
 * selected.
 */
#include "ui/platform/file_dialogs.h"

// Qt
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QSortFilterProxyModel>

namespace tarvis::ui {

// For example, "A|*.*|B|*.a;*.b" with programIndex 0 gives "A (*)" and "B (*.a *.b)". With
// programIndex 2 the second becomes "B (*)".
QStringList QtNameFilters(const QString& filter, int programIndex) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    // Parts come in pairs of description and patterns, so i / 2 + 1 is the 1-based entry number. A
    // last part without a partner is dropped.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        if (i / 2 + 1 == programIndex) {
            patterns << QStringLiteral("*");
        } else {
            for (QString p : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
                p = p.trimmed();
                patterns << (p == QLatin1String("*.*") ? QStringLiteral("*") : p);
            }
        }
        // The dialog hides the appended pattern list, so the description shows as written.
        out << parts[i] + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return out;
}

namespace {

// Shows folders and, while active, only files that may be executed.
class ProgramFilter : public QSortFilterProxyModel {
public:
    bool active = false;
    void SetActive(bool on) {
        if (on == active) return;
        active = on;
        // The view keeps its filtered rows until told otherwise, so a change of the flag has to
        // ask for a new pass.
        invalidateFilter();
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        if (!active) return true;
        auto* fs = qobject_cast<QFileSystemModel*>(sourceModel());
        if (!fs) return true;
        const QFileInfo info = fs->fileInfo(fs->index(row, 0, parent));
        // Folders stay visible whatever their permissions, so the user can still walk to a
        // program.
        return info.isDir() || info.isExecutable();
    }
};

}  // namespace

std::optional<QString> QtFileDialogs::ExecuteOpen(OpenDialogState& state) {
    QFileDialog dialog(QApplication::activeWindow(), state.Title);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setOption(QFileDialog::ReadOnly, false);
    ProgramFilter* programs = nullptr;
    if (state.ProgramFilterIndex > 0) {
        // A proxy needs the dialog's own widgets; the platform dialog has no such hook.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        programs = new ProgramFilter;
        // The dialog owns the proxy through this parent link, so it is freed when the dialog
        // leaves scope.
        programs->setParent(&dialog);
        dialog.setProxyModel(programs);
    }
    const QStringList filters = QtNameFilters(state.Filter, state.ProgramFilterIndex);
    dialog.setNameFilters(filters);
    // An index outside the list leaves Qt's own choice of filter. The signal is not connected yet,
    // so the proxy's starting state is set by hand.
    if (state.FilterIndex >= 1 && state.FilterIndex <= filters.size()) {
        dialog.selectNameFilter(filters[state.FilterIndex - 1]);
        if (programs) programs->SetActive(state.FilterIndex == state.ProgramFilterIndex);
    }
    if (programs) {
        // An unknown filter text gives -1 + 1 = 0, which cannot match, because the proxy exists
        // only for an index above 0. The captured locals outlive the connection, as the dialog
        // runs inside this function.
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& f) {
            programs->SetActive(filters.indexOf(f) + 1 == state.ProgramFilterIndex);
        });
    }
    if (!state.Directory.isEmpty()) {
        dialog.setDirectory(state.Directory);
    } else if (!state.FileName.isEmpty()) {
        // A held name such as "/a/b.nes" opens the folder "/a" with "b.nes" preselected.
        const QFileInfo info(state.FileName);
        dialog.setDirectory(info.absolutePath());
        dialog.selectFile(info.fileName());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    state.FileName = dialog.selectedFiles().first();
    return state.FileName;
}

std::optional<QString> QtFileDialogs::ExecuteSave(SaveDialogState& state) {
    QFileDialog dialog(QApplication::activeWindow(), state.Title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    const QStringList filters = QtNameFilters(state.Filter);
    dialog.setNameFilters(filters);
    if (state.FilterIndex >= 1 && state.FilterIndex <= filters.size())
        dialog.selectNameFilter(filters[state.FilterIndex - 1]);
    // Qt adds this to a name typed without a suffix: "results" becomes "results.txt" when the
    // extension is "txt".
    dialog.setDefaultSuffix(state.DefaultExt);
    if (!state.FileName.isEmpty()) dialog.selectFile(state.FileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    state.FileName = dialog.selectedFiles().first();
    return state.FileName;
}

}  // namespace tarvis::ui
