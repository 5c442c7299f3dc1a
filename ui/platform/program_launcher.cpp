#include "ui/platform/program_launcher.h"

// Qt
#include <QProcess>

namespace tarvis::ui {

bool QtProgramLauncher::Launch(const QString& program, const QStringList& arguments) {
    return QProcess::startDetached(program, arguments);
}

}  // namespace tarvis::ui
