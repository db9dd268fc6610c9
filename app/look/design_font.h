#pragma once

#include <QFont>
#include <QString>

// The face of the windows' controls. The layout was drawn in twips for an
// 8-point face; the desktop's own face is taken at that size and narrowed,
// if it must be, until the longest captions fit the room the pages leave
// them at this resolution.
//
// Finding the narrowing measures the face at more than one width, and each
// width may be a font file of its own; the answer is kept in the user's
// cache, per face, resolution and Qt version, so that a start opens only
// the file it draws with. A kept answer is checked again once the program
// has been idle for a while, and put right for the next start.
QFont designFont(double dpi);

// The family the font system resolved the last design font to: the
// desktop's own face, already loaded.
QString designFamily();

namespace design_font_detail {
// How much the face must be narrowed, measured; what the cache keeps.
int measuredStretch(const QFont& face, double dpi);
// Checks the kept answers used so far now, rather than once idle.
void runPendingChecks();
// Where the kept answers are.
QString cacheFile();
}  // namespace design_font_detail
