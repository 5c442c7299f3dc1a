#pragma once
// Qt
#include <QString>

namespace tarvis::ui {

// "\r\n" and lone "\r" become "\n", which is what Qt's labels break on.
inline QString DisplayText(const QString& text) {
    QString out = text;
    out.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return out;
}

}  // namespace tarvis::ui
