#pragma once
// Qt
#include <QString>
#include <QStringList>

namespace tarvis::ui {

// Starts the external program and returns at once; the program is never
// waited for. Arguments go to it as they are, never through a shell.
class ProgramLauncher {
public:
    virtual ~ProgramLauncher() = default;
    // False when the program could not be started.
    virtual bool Launch(const QString& program, const QStringList& arguments) = 0;
};

class QtProgramLauncher : public ProgramLauncher {
public:
    bool Launch(const QString& program, const QStringList& arguments) override;
};

}  // namespace tarvis::ui
