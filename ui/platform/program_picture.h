#pragma once
// The picture of the external program's window: the program started on a
// file in a process group of its own, the first top-level window of that
// group found, left to settle, its picture taken, the group ended.

// lib
#include "analysers/picture_compare.h"
// Qt
#include <QString>
#include <QStringList>
// Std
#include <chrono>
#include <memory>
#include <vector>

namespace tarvis::ui {

struct ProgramPictureSettings {
    std::chrono::milliseconds settle{3000};        // from the window's appearance to its picture
    std::chrono::milliseconds windowLimit{30000};  // from the start to the window's appearance
    int shots = 1;                                 // pictures of the one window, `interval` apart
    std::chrono::milliseconds interval{500};
};

// What one run of the program gave.
struct ProgramPicture {
    enum class Outcome {
        Taken,        // `pictures` holds the shots
        NoWindow,     // no window of the program's group within the limit
        Ended,        // the program ended before its picture was taken
        Cancelled,    // Cancel() was called
        CannotStart,  // `detail`: the system's reason
        Failed,       // `detail`: the display failed us (a lost connection, a pixel format)
    };
    Outcome outcome = Outcome::Cancelled;
    std::vector<Picture> pictures;
    QString detail;
    std::chrono::microseconds toWindow{0};  // from the start to the window's appearance
    std::chrono::microseconds capture{0};   // the taking of the pictures alone
    std::chrono::microseconds ending{0};    // from the last picture until the group has gone
};

// The seam between the judge and the display, so that the judge's logic can
// be tried without one.
class ProgramPicturer {
public:
    virtual ~ProgramPicturer() = default;
    // Runs `program` with `arguments` (never through a shell) and takes its
    // window's picture. Runs a local event loop while it waits, so the windows
    // stay live; ends the program's whole group before it returns.
    virtual ProgramPicture Take(const QString& program, const QStringList& arguments,
                                const ProgramPictureSettings& settings) = 0;
    // Makes a running Take() end the program and return Cancelled soon.
    virtual void Cancel() = 0;
};

// Why window pictures cannot be taken in this session, in plain words; empty
// when they can (an X11 session).
QString PictureUnavailableReason();
// The same for a session whose picturer could not be made.
QString PictureUnavailableReason(const ProgramPicturer* picturer);

// The X11 picturer: windows found by _NET_WM_PID over the processes of the
// group it started. Null where PictureUnavailableReason() is not empty.
std::unique_ptr<ProgramPicturer> MakeProgramPicturer();

}  // namespace tarvis::ui
