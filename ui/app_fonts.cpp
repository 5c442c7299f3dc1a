#include "ui/app_fonts.h"

// Qt
#include <QApplication>
#include <QFontMetricsF>

namespace tarvis::ui {

QFont WindowFont() {
    // The condensed cut keeps the captions within the places they were laid out for.
    QFont f(QStringLiteral("DejaVu Sans Condensed"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(11);
    return f;
}

QFont MonoFont(int pixelSize, int cellWidth) {
    QFont f(QStringLiteral("DejaVu Sans Mono"));
    f.setStyleHint(QFont::Monospace);
    f.setFixedPitch(true);
    f.setPixelSize(pixelSize);
    f.setKerning(false);
    // Pad or squeeze the advance to a whole cell; fractional advances would
    // let the columns drift away from the ruler ticks.
    const qreal advance = QFontMetricsF(f).horizontalAdvance(QLatin1Char('0'));
    if (advance > 0 && advance != cellWidth)
        f.setLetterSpacing(QFont::AbsoluteSpacing, cellWidth - advance);
    return f;
}

void InstallApplicationFont() { QApplication::setFont(WindowFont()); }

}  // namespace tarvis::ui
