// Whether a host name's label, decoded from its "xn--" form, may be shown as
// it decodes without passing for another name: a label that mixes scripts
// ("аpple" with a Cyrillic "а") or holds an invisible character can look
// like a name it is not.
#pragma once

#include <string_view>

namespace net {

// No format character (Unicode category Cf: the direction controls, the
// zero-width characters, the soft hyphen, U+FEFF), and the letters of one
// script (Han, Hiragana and Katakana count as one, as Japanese writes
// them; Han and Hangul too, as Korean). Digits, the hyphen and combining
// marks go with any script. A letter of a script that is not known here is
// not shown, since nothing tells what it may pass for.
bool labelShowsAsItself(std::u32string_view label);

}  // namespace net
