#pragma once
// Qt
#include <QString>
#include <QStringList>
// Std
#include <optional>

namespace tarvis::app {

// What the command line `tarvis [FILE]` asks for. When exitStatus is set the
// program ends at once with it: --help or --version printed, or a wrong
// argument reported on stderr.
struct CommandLine {
    std::optional<int> exitStatus;
    QString file;  // the study file to open at start, as typed; empty for none
};

// Parses the arguments the application object left (it takes the toolkit's
// own options such as -platform); prints what it has to say itself.
CommandLine ParseCommandLine(const QStringList& arguments);

// The same parse on the raw arguments before the application object exists,
// so that --help, --version and too many files are answered without a display.
// An unknown option may be the toolkit's: that case waits for ParseCommandLine.
std::optional<int> AnswerWithoutDisplay(const QStringList& rawArguments);

}  // namespace tarvis::app
