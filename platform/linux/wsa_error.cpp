/*
 * Translates errno values and resolver results into the sockets error numbering and keeps a last
 * error for each thread. failFromErrno joins the two halves for calls that report through errno:
 * it looks the value up and stores the result. Resolver codes go through a switch, except that
 * EAI_SYSTEM leads back to the errno table.
 */
#include "platform/linux/wsa_error.h"

#include <netdb.h>

#include <cerrno>

#include "platform/types.h"

namespace platform {
namespace {

struct Entry {
  int err;
  int32_t wsa;
};

// Several errno values may share one code: EACCES and EPERM both give 10013, ECONNRESET and EPIPE
// both 10054. EAGAIN needs no row, as it equals EWOULDBLOCK on Linux.
constexpr Entry kTable[] = {
    {EINTR, 10004},        {EBADF, 10009},           {EACCES, 10013},
    {EPERM, 10013},        {EFAULT, 10014},          {EINVAL, 10022},
    {EMFILE, 10024},       {ENFILE, 10024},          {EWOULDBLOCK, 10035},
    {EINPROGRESS, 10036},  {EALREADY, 10037},        {ENOTSOCK, 10038},
    {EDESTADDRREQ, 10039}, {EMSGSIZE, 10040},        {EPROTOTYPE, 10041},
    {ENOPROTOOPT, 10042},  {EPROTONOSUPPORT, 10043}, {ESOCKTNOSUPPORT, 10044},
    {EOPNOTSUPP, 10045},   {EPFNOSUPPORT, 10046},    {EAFNOSUPPORT, 10047},
    {EADDRINUSE, 10048},   {EADDRNOTAVAIL, 10049},   {ENETDOWN, 10050},
    {ENETUNREACH, 10051},  {ENETRESET, 10052},       {ECONNABORTED, 10053},
    {ECONNRESET, 10054},   {EPIPE, 10054},           {ENOBUFS, 10055},
    {ENOMEM, 10055},       {EISCONN, 10056},         {ENOTCONN, 10057},
    {ESHUTDOWN, 10058},    {ETOOMANYREFS, 10059},    {ETIMEDOUT, 10060},
    {ECONNREFUSED, 10061}, {ELOOP, 10062},           {ENAMETOOLONG, 10063},
    {EHOSTDOWN, 10064},    {EHOSTUNREACH, 10065},    {ECANCELED, 10103},
};

// Starts at 0 in each thread. Reading does not clear it, so an old error stays until the next set.
thread_local int32_t t_lastError = 0;

}  // namespace

int32_t wsaFromErrno(int err) {
  if (err == 0) return 0;
  for (const auto& e : kTable)
    if (e.err == err) return e.wsa;
  return 10107;
}

// The EAI_* and h_errno values are separate numberings, so the caller must say through isEai which
// one `code` belongs to.
int32_t wsaFromResolver(int code, bool isEai) {
  if (isEai) {
    switch (code) {
      case 0:
        return 0;
      case EAI_NONAME:
        return wsa::HOST_NOT_FOUND_;
#ifdef EAI_NODATA
      // Not every C library setup defines this name, hence the guard.
      case EAI_NODATA:
        return wsa::NO_DATA_;
#endif
      case EAI_AGAIN:
        return wsa::TRY_AGAIN_;
      case EAI_MEMORY:
        return wsa::ENOBUFS_;
      case EAI_SYSTEM:
        // errno must still be the failed lookup's, so nothing may run in between that could change
        // it. The result can lie outside the resolver codes: EMFILE gives 10024.
        return wsaFromErrno(errno);
      default:
        return wsa::NO_RECOVERY_;
    }
  }
  switch (code) {
    case 0:
      return 0;
    case HOST_NOT_FOUND:
      return wsa::HOST_NOT_FOUND_;
    case TRY_AGAIN:
      return wsa::TRY_AGAIN_;
    case NO_DATA:
      return wsa::NO_DATA_;
    default:
      return wsa::NO_RECOVERY_;
  }
}

int32_t lastWsaError() { return t_lastError; }
void setLastWsaError(int32_t error) { t_lastError = error; }

// Call it straight after the failing call, before any clean-up that may change errno. With
// ETIMEDOUT it stores 10060.
int32_t failFromErrno() {
  t_lastError = wsaFromErrno(errno);
  return SOCKET_ERROR;
}

}  // namespace platform
