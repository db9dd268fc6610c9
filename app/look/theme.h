// Surfaces that follow the desktop's colours, light or dark, also when the
// desktop changes them while the program runs.
#pragma once

class QTableWidget;
class QWidget;

// The surface paints all of itself in the application's colours, each role
// set so that nothing of its parent's own colours reaches it or its
// children, and takes the new ones when the application's change.
void followApplicationPalette(QWidget* surface);

// The grid's row 0 is drawn like its header in the grid's colours, now and
// whenever they change.
void drawHeadingRowLikeHeader(QTableWidget* grid);
