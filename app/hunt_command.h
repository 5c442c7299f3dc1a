#pragma once
// `tarvis --hunt FILE --check COMMAND ...`: the automatic hunt with a check
// command, on the session alone, with no window and no display.

// Qt
#include <QString>
#include <QStringList>
// Std
#include <chrono>
#include <cstdint>
#include <optional>
#include <variant>

namespace tarvis::app {

struct HuntCommand {
    QString file;
    QString check;
    std::optional<std::int32_t> from;  // the file's first byte when not given
    std::optional<std::int32_t> to;    // its last byte when not given
    std::int32_t pieces = 16;
    std::int32_t smallest = 0x400;
    std::chrono::seconds timeLimit{60};
    QString results;  // where to save the map as a results file; empty for nowhere
};

// True when the arguments ask for a hunt from the command line.
bool AsksForHunt(const QStringList& rawArguments);

// The hunt asked for, or the exit status after a wrong argument was reported.
std::variant<HuntCommand, int> ParseHuntCommand(const QStringList& rawArguments);

// A number as the range fields show it: hexadecimal, with or without 0x in
// front or h behind; nothing for anything else or more than 7FFFFFFFh.
std::optional<std::int32_t> ParseHexNumber(const QString& text);

// Runs the hunt and returns the exit status: 0 when it found distorted
// pieces, 1 when none, 2 on an error, 128 + the signal when a signal ended it.
int RunHuntCommand(int& argc, char** argv, const HuntCommand& command);

}  // namespace tarvis::app
