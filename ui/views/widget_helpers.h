#pragma once
// Qt
#include <QCheckBox>
#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>
// Std
#include <cstdint>

class QLabel;
class QPainter;
class QPlainTextEdit;
class QPoint;
class QWidget;

// Small helpers shared by every window and view.
namespace tarvis::ui {

// 0x00BBGGRR (low byte red, third byte blue), as the colour tables hold them.
QColor ColorFromBgr(std::uint32_t bgr);

// Sets one colour of a widget's palette, leaving the others as they are.
void SetPaletteColor(QWidget* widget, QPalette::ColorRole role, const QColor& color);

// The window font: a condensed sans face 11 pixels high, which keeps every
// caption inside the place its control has.
QFont WindowFont();
// Makes the window font the font of the whole application.
void InstallApplicationFont();
// A monospace face at the given pixel height, with every character cell
// exactly cellWidth pixels wide so that rulers line up under the bytes.
QFont MonoFont(int pixelSize, int cellWidth, QFont::StyleStrategy strategy = QFont::PreferDefault);
// Pads or squeezes the advance of every character to cellWidth pixels, so
// that a text's box depends only on its length.
void SetCellWidth(QFont& font, int cellWidth);

// The locale's decimal separator as one byte for the number texts; a point
// where the locale's is no single ASCII character.
char DecimalSeparator();

// A label at (x, y) as large as its text, one pixel wider: the last glyph
// may overhang its advance.
QLabel* MakeLabel(QWidget* parent, const QString& text, int x, int y);

// A unit label after an index field: the number base's letter, then after;
// as wide as its text.
void ShowIndexUnit(QLabel* label, bool hex, const QString& after = {});

// The read-only two-line memo of a code sample: 11-pixel characters in
// 7-pixel cells, the given colour on the parent's background, no frame, no
// scroll bars, no wrapping. Its text starts textLeft pixels from the left
// edge and textTop from the top, so that a ruler drawn under it stands under
// the separators of the sample. The caller sets its focus policy.
QPlainTextEdit* MakeCodeMemo(QWidget* parent, int textLeft, int textTop, const QColor& textColor);

// The ruler under a code sample: count grey ticks one pixel wide, 84 pixels
// (four bytes of 7-pixel cells) apart, from first, their top row first's.
// Ticks 0, 2, 4 ... are longRows tall and mark every eighth byte, the ones
// between them shortRows.
void PaintSampleTicks(QPainter& painter, QPoint first, int count, int longRows, int shortRows);

// A check box whose caption wraps within its width; the caption stays the
// widget's text, and a click anywhere on it toggles it.
class WrappingCheckBox : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
};

}  // namespace tarvis::ui
