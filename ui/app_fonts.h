#pragma once
// Qt
#include <QFont>

namespace tarvis::ui {

// Free faces in place of the classic ones the layout was drawn for.
// "MS Sans Serif" 8 pt: a condensed sans face 11 pixels high.
QFont WindowFont();
// "Lucida Console"/"Courier" at the given pixel height, with every character
// cell exactly cellWidth pixels wide so that rulers line up under the bytes.
QFont MonoFont(int pixelSize, int cellWidth);

// The window font for the whole application.
void InstallApplicationFont();

}  // namespace tarvis::ui
