// A one-line entry field that never holds a control character. Typing
// already leaves them out, but a paste, a drop or an input method would let
// CR, LF, TAB or NUL in, and the field's text goes into host lookups and
// into the finger query verbatim, where a pasted CR LF starts a second
// protocol line and a NUL silently cuts the host name.
#pragma once

#include <QLineEdit>
#include <QString>

// The text without its control characters (Unicode category Cc: U+0000 to
// U+001F and U+007F to U+009F); *cursor, when given, moves back by the
// number of them that stood before it.
QString withoutControlCharacters(const QString& text, int* cursor = nullptr);

class SingleLineEdit : public QLineEdit {
 public:
  explicit SingleLineEdit(QWidget* parent = nullptr);
};
