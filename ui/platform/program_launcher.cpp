#include "ui/platform/program_launcher.h"

// Std
#include <utility>

namespace tarvis::ui {

QString ProcessGroupLauncher::Launch(const QString& program, const QStringList& arguments) {
    return groups_.Start(program, arguments);
}

void ProcessGroupLauncher::EndStarted() {
    groups_.EndAll();
}

void ProcessGroupLauncher::AfterEnding(QObject* context, std::function<void()> then) {
    groups_.AfterEnding(context, std::move(then));
}

void ProcessGroupLauncher::CancelAfterEnding() {
    groups_.CancelAfterEnding();
}

bool ProcessGroupLauncher::WaitsAfterEnding() const {
    return groups_.WaitsAfterEnding();
}

}  // namespace tarvis::ui
