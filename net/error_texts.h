#pragma once

#include <cstdint>
#include <string_view>

namespace net {

// The short text shown for a sockets error code. Codes outside the table,
// 0 included, read "NO_ERROR". Leading blanks are part of some texts.
std::string_view errorText(int32_t code);

}  // namespace net
