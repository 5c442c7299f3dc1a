#pragma once
// Paths as the file system takes them (byte strings, UTF-8 here) and as the
// toolkit holds them, for texts, dialogs and the settings file.

// Qt
#include <QString>
// Std
#include <string>

namespace tarvis {

QString DecodedPath(const std::string& path);
std::string EncodedPath(const QString& path);

}  // namespace tarvis
