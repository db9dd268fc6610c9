/*
 * Decides whether a label of a host name can be shown in Unicode, by the scripts its characters
 * belong to. Each code point is searched for in two sorted range tables: a hit among the format
 * characters or a miss among the scripts refuses the label at once. Otherwise its script becomes
 * one bit of a 64-bit set, which passes when it holds at most one script or fits inside a listed
 * combination. The tables are constant and nothing is kept between calls.
 */
#include "net/name_scripts.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace net {
namespace {

// The scripts of host names in use; Common goes with any of them.
enum Script : uint8_t {
  Common,
  Latin,
  Greek,
  Cyrillic,
  Armenian,
  Hebrew,
  Arabic,
  Syriac,
  Thaana,
  Devanagari,
  Bengali,
  Gurmukhi,
  Gujarati,
  Oriya,
  Tamil,
  Telugu,
  Kannada,
  Malayalam,
  Sinhala,
  Thai,
  Lao,
  Tibetan,
  Myanmar,
  Georgian,
  Hangul,
  Ethiopic,
  Khmer,
  Mongolian,
  Hiragana,
  Katakana,
  Bopomofo,
  Han,
  // Must stay last, as its value is the number of scripts, which has to fit the 64-bit set.
  kScripts
};

// Both ends are inclusive. In kFormat only membership counts, not the script.
struct Range {
  char32_t first, last;
  Script script;
};

// In order of their first code point; a code point in none is unknown.
constexpr Range kRanges[] = {
    {0x002D, 0x002D, Common},  // the hyphen
    {0x0030, 0x0039, Common},  // the digits
    {0x0041, 0x005A, Latin},
    {0x0061, 0x007A, Latin},
    {0x00B7, 0x00B7, Common},  // the middle dot of Catalan's l·l
    {0x00C0, 0x00D6, Latin},
    {0x00D8, 0x00F6, Latin},
    {0x00F8, 0x02AF, Latin},
    {0x0300, 0x036F, Common},  // combining marks take their letter's script
    {0x0370, 0x03FF, Greek},
    {0x0400, 0x052F, Cyrillic},
    {0x0530, 0x058F, Armenian},
    {0x0590, 0x05FF, Hebrew},
    {0x0600, 0x06FF, Arabic},
    {0x0700, 0x074F, Syriac},
    {0x0750, 0x077F, Arabic},
    {0x0780, 0x07BF, Thaana},
    {0x08A0, 0x08FF, Arabic},
    {0x0900, 0x097F, Devanagari},
    {0x0980, 0x09FF, Bengali},
    {0x0A00, 0x0A7F, Gurmukhi},
    {0x0A80, 0x0AFF, Gujarati},
    {0x0B00, 0x0B7F, Oriya},
    {0x0B80, 0x0BFF, Tamil},
    {0x0C00, 0x0C7F, Telugu},
    {0x0C80, 0x0CFF, Kannada},
    {0x0D00, 0x0D7F, Malayalam},
    {0x0D80, 0x0DFF, Sinhala},
    {0x0E00, 0x0E7F, Thai},
    {0x0E80, 0x0EFF, Lao},
    {0x0F00, 0x0FFF, Tibetan},
    {0x1000, 0x109F, Myanmar},
    {0x10A0, 0x10FF, Georgian},
    {0x1100, 0x11FF, Hangul},
    {0x1200, 0x139F, Ethiopic},
    {0x1780, 0x17FF, Khmer},
    {0x1800, 0x18AF, Mongolian},
    {0x1C80, 0x1C8F, Cyrillic},
    {0x1E00, 0x1EFF, Latin},
    {0x1F00, 0x1FFF, Greek},
    {0x2C60, 0x2C7F, Latin},
    {0x2D00, 0x2D2F, Georgian},
    {0x2DE0, 0x2DFF, Cyrillic},
    {0x3040, 0x309F, Hiragana},
    {0x30A0, 0x30FF, Katakana},
    {0x3100, 0x312F, Bopomofo},
    {0x3130, 0x318F, Hangul},
    {0x31F0, 0x31FF, Katakana},
    {0x3400, 0x4DBF, Han},
    {0x4E00, 0x9FFF, Han},
    {0xA640, 0xA69F, Cyrillic},
    {0xA720, 0xA7FF, Latin},
    {0xAB30, 0xAB6F, Latin},
    {0xAC00, 0xD7AF, Hangul},
    {0xF900, 0xFAFF, Han},
    {0x20000, 0x3134F, Han},
};

// The format characters (category Cf) of Unicode 15.
constexpr Range kFormat[] = {
    {0x00AD, 0x00AD, Common},   {0x0600, 0x0605, Common},   {0x061C, 0x061C, Common},
    {0x06DD, 0x06DD, Common},   {0x070F, 0x070F, Common},   {0x0890, 0x0891, Common},
    {0x08E2, 0x08E2, Common},   {0x180E, 0x180E, Common},   {0x200B, 0x200F, Common},
    {0x202A, 0x202E, Common},   {0x2060, 0x2064, Common},   {0x2066, 0x206F, Common},
    {0xFEFF, 0xFEFF, Common},   {0xFFF9, 0xFFFB, Common},   {0x110BD, 0x110BD, Common},
    {0x110CD, 0x110CD, Common}, {0x13430, 0x1343F, Common}, {0x1BCA0, 0x1BCA3, Common},
    {0x1D173, 0x1D17A, Common}, {0xE0001, 0xE0001, Common}, {0xE0020, 0xE007F, Common},
};

// Needs ranges that are sorted and do not overlap, so that the last one starting at or before `c`
// is the sole candidate. For U+00D7 that is 00C0-00D6, which ends too early, giving null.
template <size_t N>
const Range* rangeOf(const Range (&ranges)[N], char32_t c) {
  const Range* after = std::upper_bound(std::begin(ranges), std::end(ranges), c,
                                        [](char32_t v, const Range& r) { return v < r.first; });
  // Below the first range, such as U+002C in kRanges, there is no entry to step back to.
  if (after == std::begin(ranges)) return nullptr;
  const Range* r = after - 1;
  return c <= r->last ? r : nullptr;
}

// The 64-bit one matters: Han is 31, the sign bit of a 32-bit int.
constexpr uint64_t bit(Script s) { return uint64_t{1} << s; }

// The sets of scripts that one writing system uses together.
constexpr uint64_t kTogether[] = {
    bit(Han) | bit(Hiragana) | bit(Katakana),  // Japanese
    bit(Han) | bit(Hangul),                    // Korean
    bit(Han) | bit(Bopomofo),                  // Chinese
};

bool oneWritingSystem(uint64_t scripts) {
  // Clears the lowest set bit: Latin with Cyrillic, binary 1010, leaves 1000 and goes on to the
  // combinations.
  if ((scripts & (scripts - 1)) == 0) return true;  // none or one
  // A subset is enough: Han with Hiragana passes without Katakana, while Hiragana with Hangul fits
  // no set.
  return std::any_of(std::begin(kTogether), std::end(kTogether),
                     [&](uint64_t set) { return (scripts & ~set) == 0; });
}

}  // namespace

bool labelShowsAsItself(std::u32string_view label) {
  static_assert(kScripts <= 64);
  uint64_t scripts = 0;
  for (const char32_t c : label) {
    // Comes before the script lookup because some format characters lie inside script ranges:
    // U+061C would otherwise count as Arabic.
    if (rangeOf(kFormat, c)) return false;
    const Range* r = rangeOf(kRanges, c);
    if (r == nullptr) return false;
    if (r->script != Common) scripts |= bit(r->script);
  }
  // An empty label, or one of digits and hyphens alone, arrives here with 0 and passes.
  return oneWritingSystem(scripts);
}

}  // namespace net
