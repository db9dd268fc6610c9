#pragma once

#include <string>
#include <string_view>

namespace net {

// Trims blanks only: tabs and other white space belong to what the user
// typed or what a peer sent.
std::string trimBlanks(std::string_view text);

}  // namespace net
