#pragma once
// The map notation of the plain tests ("0:0 10:1 100:77") for the Qt tests.

// lib
#include "tests/sectionmap/map_notation.h"
// Qt
#include <QString>

namespace tarvis::ui::testing {

inline QString MapText(const TDiagram& map) {
    return QString::fromStdString(test::PrintMap(map));
}

inline TDiagram ParseMap(const QString& text) {
    return test::ParseMap(text.toStdString());
}

}  // namespace tarvis::ui::testing
