#pragma once
// Qt
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace tarvis::ui {

// The top-left corner for a window frame of `frame` size meant to stand at
// `design`: `design` itself when the frame fits inside `available` there,
// otherwise the nearest place inside it. A frame wider or taller than the area
// keeps its left or top edge on the area's, so the title bar stays in reach.
QPoint FitInside(QPoint design, QSize frame, const QRect& available);

// Places a top-level window with the top-left corner of its frame at `design`,
// moved inside the available area of the screen where it would run over an
// edge (a small screen, a large scale factor, a panel). The check is made
// again at every showing, once the window manager has put its frame round the
// window; a window the user has moved stays where they left it while it fits.
void PlaceAtDesignPosition(QWidget* window, QPoint design);

// For as long as `window` lives, every modal window of the program (message
// boxes, file dialogs, the question dialog, the analysers) asks the window
// manager for no minimise button and comes back at once if it is minimised
// all the same: minimising a modal window takes the window it blocks with
// it, and the user would face an empty screen with nothing to bring the
// program back. And when one closes, the window it stood over gets the
// keyboard back. Window managers hand the keyboard back
// themselves; without one it would be left with nobody, and no focus would
// arrive in the field that had it.
void KeepModalWindowsInReach(QWidget* window);

}  // namespace tarvis::ui
