/*
 * Launch, EndStarted and Ending all forward to the one groups_ object, so they share its record of
 * started programs.
 */
#include "ui/platform/program_launcher.h"

namespace tarvis::ui {

QString QtProgramLauncher::Launch(const QString& program, const QStringList& arguments) {
    return groups_.Start(program, arguments);
}

void QtProgramLauncher::EndStarted() {
    groups_.EndAll();
}

bool QtProgramLauncher::Ending() {
    return groups_.Ending();
}

}  // namespace tarvis::ui
