// Text from outside the program (a server's answer, the services database)
// may hold the controls that set the direction of the text around them; a
// sender could make its text read as something else. Shown as the visible
// marks here, they take no effect.
#pragma once

#include <QString>

// The embedding, override and isolate controls (U+202A to U+202E, U+2066 to
// U+2069) replaced by their abbreviations in angle brackets, "<RLO>" for
// U+202E; everything else as it is.
QString showDirectionControls(const QString& text);
