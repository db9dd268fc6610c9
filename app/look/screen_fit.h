// Keeping a window wholly on the screen it opens on.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QScreen;
class QWidget;

// The screen a window opens on: its own, else the primary one; nullptr when
// there is none at all.
const QScreen* screenOf(const QWidget* window);

// Where the top-left corner of a window whose frame would cover `frame` goes
// so that the window lies wholly on `available`, moved no more than that
// takes. A window larger than the area keeps its top-left corner on it, so
// that its caption stays within reach.
QPoint fitOnScreen(const QRect& frame, const QRect& available);

// Moves a window to its design place, or just enough from it to lie wholly
// on the available area of its screen. `designFrame` is the window's outer
// size with the border its design counts on; a larger frame that the window
// system reports is taken instead.
void moveOnScreen(QWidget* window, QPoint designPlace, QSize designFrame);
