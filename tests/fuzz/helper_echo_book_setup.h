// The helper's side of fuzz_helper_echo_book, shared with the seed maker:
// its own identifier, first sequence number, the endpoint it serves, and
// the nonce it draws: a fixed one, so that the seeds can carry it back.
#pragma once

#include <cstdint>
#include <cstring>

namespace helper_echo_book_setup {

constexpr uint16_t kIdentifier = 0x1234;
constexpr uint16_t kFirstSequence = 0x0001;
constexpr uint16_t kEndpoint = 7;

inline bool fixedNonce(void* out, unsigned size) {
  std::memset(out, 0xA5, size);
  return true;
}

}  // namespace helper_echo_book_setup
