#pragma once
// Qt
#include <QMargins>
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

// The same for a window at a scale factor, worked out in the window system's
// pixels: the logical top-left of the window's inside that puts its frame
// (the inside `client` with the window manager's `extents` round it, both in
// the window system's pixels) at `frameAt` (the window system's pixels), or
// at the nearest place inside `available`. That area is the toolkit's: in
// logical pixels, rounded, of a screen whose top-left corner is `origin`;
// the frame is kept inside every area those figures can stand for, and the
// logical top-left is chosen for the pixel that the toolkit rounds it to.
QPoint ScaledClientPlace(QPoint frameAt, QSize client, const QMargins& extents, const QRect& available,
                         double factor, QPoint origin);

// Places a top-level window with the top-left corner of its frame at `design`,
// moved inside the available area of the screen where it would run over an
// edge (a small screen, a large scale factor, a panel). The frame is placed
// before the window is mapped, with the extents the window manager tells for
// it, and checked again once it is framed; a window the user has moved stays
// where they left it while it fits.
void PlaceAtDesignPosition(QWidget* window, QPoint design);

// Keeps a window that the toolkit places (a dialog centred over its owner)
// inside the available area of its screen with its frame, at every showing.
void KeepInsideScreen(QWidget* window);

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
