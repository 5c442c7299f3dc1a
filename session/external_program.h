#pragma once
// Qt
#include <QString>
#include <QStringList>

namespace tarvis {

// The external program (an emulator, typically) and how it is started,
// kept in the settings file's group [ExternalProgram].
struct ExternalProgramSettings {
    QString path;            // full path; empty while none is chosen
    bool autoLaunch = true;  // start it each time the question dialog comes up
    QString arguments = QStringLiteral("%f");
    bool closeAfterVerdict = false;  // end the started program once the verdict is given

    bool operator==(const ExternalProgramSettings&) const = default;
};

// True for an existing regular file with the execute bit, the only kind of
// path that can name the program.
bool IsExecutableFile(const QString& path);

// Reads the group from an INI settings file. A missing, unreadable or garbled
// file, or a garbled value, gives the defaults; a path that is not an
// executable file reads as no program at all.
ExternalProgramSettings LoadExternalProgramSettings(const QString& settingsFile);

// Writes the group, leaving the file's other groups as they are. False when
// the file could not be written.
bool SaveExternalProgramSettings(const QString& settingsFile, const ExternalProgramSettings& settings);

// The argument list for one launch, or why the text cannot be split.
struct ProgramArguments {
    QStringList arguments;
    QString error;  // empty when the text could be split
};

// Splits `text` into arguments the way a desktop entry's command line is
// split, never through a shell: blanks separate; "double quotes" group, and
// inside them a backslash escapes " \ $ and `; 'single quotes' group
// literally; outside quotes a backslash escapes any character. %f stands for
// studyPath as it is, without further splitting; %% for a percent sign. When
// %f appears nowhere, studyPath is appended as the last argument.
ProgramArguments ExpandProgramArguments(const QString& text, const QString& studyPath);

// What the question dialog shows for the program: its path, and after it the
// arguments when they are other than the plain study file.
QString ProgramLabelText(const ExternalProgramSettings& settings);

}  // namespace tarvis
