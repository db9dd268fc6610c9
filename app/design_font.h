#pragma once

#include <QFont>

// The face of the windows' controls. The layout was drawn in twips for an
// 8-point face; the desktop's own face is taken at that size and narrowed,
// if it must be, until the longest captions fit the room the pages leave
// them at this resolution.
QFont designFont(double dpi);
