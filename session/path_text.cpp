#include "session/path_text.h"

// Qt
#include <QFile>

namespace tarvis {

QString DecodedPath(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

std::string EncodedPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

}  // namespace tarvis
