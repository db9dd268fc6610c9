/*
 * Rewrites a text one character at a time, putting a visible mark in place of each direction
 * control.
 */
#include "app/look/visible_controls.h"

namespace {

// Their abbreviations, as the Unicode standard names them.
const char* abbreviationOf(char16_t c) {
  switch (c) {
    case 0x202A:
      return "LRE";
    case 0x202B:
      return "RLE";
    case 0x202C:
      return "PDF";
    case 0x202D:
      return "LRO";
    case 0x202E:
      return "RLO";
    case 0x2066:
      return "LRI";
    case 0x2067:
      return "RLI";
    case 0x2068:
      return "FSI";
    case 0x2069:
      return "PDI";
    default:
      return nullptr;
  }
}

}  // namespace

QString showDirectionControls(const QString& text) {
  QString out;
  out.reserve(text.size());
  // This goes by UTF-16 units. The codes looked for all fit in one unit, so the halves of a
  // surrogate pair match none and are copied unchanged.
  for (const QChar c : text) {
    if (const char* name = abbreviationOf(c.unicode()))
      out += QLatin1Char('<') + QLatin1String(name) + QLatin1Char('>');
    else
      out += c;
  }
  return out;
}
