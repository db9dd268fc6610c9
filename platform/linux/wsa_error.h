// One table from Linux errno values to the sockets error numbering, and the
// per-thread last error of the real layer.
#pragma once

#include <cstdint>

namespace platform {

// 0 for 0; an errno without an entry gives 10107 (a system call failed),
// so that an unexpected failure still shows as a failure.
int32_t wsaFromErrno(int err);

// getaddrinfo / NSS results (EAI_*, h_errno) to the resolver codes 11001..11004.
int32_t wsaFromResolver(int eaiOrHerrno, bool isEai);

int32_t lastWsaError();
void setLastWsaError(int32_t error);
// Sets the last error from errno and returns SOCKET_ERROR, for the usual tail.
int32_t failFromErrno();

}  // namespace platform
