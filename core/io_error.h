#pragma once
// Std
#include <stdexcept>
#include <string>

namespace tarvis {

// An I/O failure that ends the running command; the application's error box
// shows Description(). Codes are fixed numbers of their own, not errno
// values, so that the descriptions read the same on every platform.
class IoError : public std::runtime_error {
public:
    enum Code : int {
        FileNotFound = 2,
        InvalidFilename = 3,
        TooManyOpenFiles = 4,
        AccessDenied = 5,
        ReadBeyondEnd = 100,
        DiskFull = 101,
        // Any other errno value e is reported as OsErrorBase + e.
        OsErrorBase = 1000,
    };

    explicit IoError(int code);

    // Maps an errno value onto the codes above ("I/O error %d" for the rest).
    static IoError FromErrno(int err);

    int code() const noexcept { return code_; }
    // The text shown to the user, always ending with a full stop.
    std::string Description() const;

private:
    int code_;
};

// A message as a sentence of its own, and as a clause inside another
// (UTF-8 either way).
std::string WithFullStop(std::string text);
std::string WithoutFullStop(std::string text);

// A command refused before it could harm the user's file; the text (UTF-8,
// "\r" as line breaks) is shown in an error box as it stands.
class Refusal : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The study file on disk is not what the program left there: another file
// took its place, or another program changed the bytes about to be written.
// Nothing was written; the user may load the file again.
class FileChangedElsewhere : public Refusal {
public:
    explicit FileChangedElsewhere(const std::string& path);
    const std::string& Path() const noexcept { return path_; }

private:
    std::string path_;
};

}  // namespace tarvis
