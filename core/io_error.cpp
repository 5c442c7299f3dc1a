// lib
#include "core/io_error.h"
#include "core/number_text.h"
// Std
#include <cerrno>

namespace tarvis {
namespace {

// Turns error codes into the fixed texts an error box shows. FromErrno folds related errno values
// into one code, and the constructor passes that code through DescriptionOf, so the text is
// settled when the exception is made. Codes without a text of their own are shown as a number.
std::string DescriptionOf(int code) {
    switch (code) {
        case IoError::FileNotFound:
            return "File not found.";
        case IoError::InvalidFilename:
            return "Invalid filename.";
        case IoError::TooManyOpenFiles:
            return "Too many open files.";
        case IoError::AccessDenied:
            return "File access denied.";
        case IoError::ReadBeyondEnd:
            return "Read beyond end of file.";
        case IoError::DiskFull:
            return "Disk full.";
        default:
            return "I/O error " + DecimalText(code) + ".";
    }
}

}  // namespace

IoError::IoError(int code) : std::runtime_error(DescriptionOf(code)), code_(code) {}

// Pass errno as saved right after the failing call, since later calls may overwrite it. An err of
// 5 (EIO) becomes code 1005 and reads "I/O error 1005.", distinct from AccessDenied, which is 5.
IoError IoError::FromErrno(int err) {
    switch (err) {
        case ENOENT:
        case ENOTDIR:
            return IoError(FileNotFound);
        case ENAMETOOLONG:
        case ELOOP:
            return IoError(InvalidFilename);
        case EMFILE:
        case ENFILE:
            return IoError(TooManyOpenFiles);
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case ETXTBSY:
        case EBUSY:
            return IoError(AccessDenied);
        case ENOSPC:
        case EFBIG:
        case EDQUOT:
            return IoError(DiskFull);
        default:
            // Raw errno values would collide with the codes above (EIO is 5), so
            // the rest are shifted past them.
            return IoError(OsErrorBase + err);
    }
}

std::string WithFullStop(std::string text) {
    if (text.empty() || text.back() != '.') text += '.';
    return text;
}

std::string WithoutFullStop(std::string text) {
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

std::string IoError::Description() const {
    return what();
}

// The path is kept apart from the message so that a handler can use it without parsing the text.
FileChangedElsewhere::FileChangedElsewhere(const std::string& path)
    : Refusal("Файл \r'" + path +
              "'\rзаменён или изменён другой программой после загрузки. Ничего не записано: загрузите файл "
              "заново."),
      path_(path) {}

}  // namespace tarvis
