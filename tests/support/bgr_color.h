#pragma once
// Colours as the program stores them (0x00BBGGRR), decoded here on their own
// so that the tests do not check the views' colours with the views' decoding.

// Qt
#include <QColor>
// Std
#include <cstdint>

namespace tarvis::ui::testing {

inline QColor Bgr(std::uint32_t c) {
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

}  // namespace tarvis::ui::testing
