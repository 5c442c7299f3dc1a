#include "ui/platform/program_launcher.h"

namespace tarvis::ui {

QString ProcessGroupLauncher::Launch(const QString& program, const QStringList& arguments) {
    return groups_.Start(program, arguments);
}

void ProcessGroupLauncher::EndStarted() {
    groups_.EndAll();
}

bool ProcessGroupLauncher::Ending() {
    return groups_.Ending();
}

}  // namespace tarvis::ui
