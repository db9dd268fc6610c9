// The helper's side of fuzz_helper_echo_book, shared with the seed maker:
// its own identifier, first sequence number and the endpoint it serves.
#pragma once

#include <cstdint>

namespace helper_echo_book_setup {

constexpr uint16_t kIdentifier = 0x1234;
constexpr uint16_t kFirstSequence = 0x0001;
constexpr uint16_t kEndpoint = 7;

}  // namespace helper_echo_book_setup
