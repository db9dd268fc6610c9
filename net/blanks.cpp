/*
 * Copies text without its leading and trailing spaces; empty or all-space input gives an empty
 * string.
 */
#include "net/blanks.h"

namespace net {

std::string trimBlanks(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace net
