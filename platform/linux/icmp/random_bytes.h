// Random bytes from the kernel for what another user must not predict: an
// endpoint's identifier and first sequence number, and each request's nonce.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Fills `len` bytes (at most 256); 0, or the errno of the failure.
int drawRandom(uint8_t* out, size_t len);

}  // namespace platform
