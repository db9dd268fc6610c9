/*
 * Checks that direction control characters are replaced by readable marks, while the characters
 * next to their ranges, right-to-left letters and empty text come back unchanged.
 */
#include "app/look/visible_controls.h"

#include <gtest/gtest.h>

namespace {

TEST(ShowDirectionControls, EachControlBecomesItsMarkAndNothingElseChanges) {
  struct Case {
    const char16_t* in;
    const char* out;
  } cases[] = {
      {u"\u202A\u202B\u202C\u202D\u202E", "<LRE><RLE><PDF><LRO><RLO>"},
      {u"\u2066\u2067\u2068\u2069", "<LRI><RLI><FSI><PDI>"},
      {u"gnp.\u202Eexe", "gnp.<RLO>exe"},
      // Neighbours of the two ranges, and text that is only odd, stay.
      {u"\u2029\u202F\u2065\u206A", "\u2029\u202F\u2065\u206A"},
      {u"\u05E9\u05DC\u05D5\u05DD \u2400 plain", "\u05E9\u05DC\u05D5\u05DD \u2400 plain"},
      {u"", ""},
  };
  for (const auto& c : cases) {
    // Inputs are UTF-16 and expected texts UTF-8, so both become QStrings before they are
    // compared.
    const QString in = QString::fromUtf16(c.in);
    SCOPED_TRACE(in.toStdString());
    EXPECT_EQ(showDirectionControls(in), QString::fromUtf8(c.out));
  }
}

}  // namespace
