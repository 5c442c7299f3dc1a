/*
 * Builds a modal dialog with no widgets in it, which stays hidden until the caller shows it. A
 * parent widget owns the result; with a null parent the caller has to delete it.
 */
#include "ui/placeholder_windows.h"

// Qt
#include <QDialog>
#include <QString>

namespace tarvis::ui {

namespace {
QDialog* MakeWindow(QWidget* parent, const QString& caption, int width, int height) {
    auto* dialog = new QDialog(parent);
    dialog->setWindowTitle(caption);
    dialog->resize(width, height);
    dialog->setModal(true);
    dialog->hide();
    return dialog;
}
}  // namespace

QDialog* MakePatternWindow(QWidget* parent) {
    return MakeWindow(parent, QStringLiteral("Поиск в файле участков простейших закономерностей"), 663, 671);
}

}  // namespace tarvis::ui
