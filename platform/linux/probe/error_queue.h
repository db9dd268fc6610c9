// What the error queue of a UDP or TCP probe socket (IP_RECVERR,
// IPV6_RECVERR) holds: the routers' reports on the probe, and the kernel's
// time stamp of its leaving. Also the kernel's receive time stamps of a
// socket's ordinary datagrams.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/probe_api.h"

namespace platform {

struct QueuedReport {
  enum class Kind : uint8_t { Report, Sent, Local };
  Kind kind = Kind::Report;
  ProbeAddress offender;  // who sent the report; family 0 when none is named
  uint8_t type = 0, code = 0;
  uint32_t info = 0;  // the MTU of a report that says the probe was too big
  int error = 0;      // the errno the report stands for
  // The kernel's stamp (CLOCK_REALTIME) of the report's arrival, or of the
  // probe's leaving for Kind::Sent, in nanoseconds.
  std::optional<int64_t> stampNs;
};

// Asks the kernel to queue every report and to stamp what leaves and what
// comes. 0 or errno; time stamps that the socket refuses are no failure.
int enableReports(int fd, int family);

// The next entry of fd's error queue, or nullopt when it is empty (or
// failed: what cannot be read counts as none).
std::optional<QueuedReport> readQueuedReport(int fd);

// The kernel's receive stamp of one ordinary datagram read from fd, which is
// dropped; nullopt when none waits. `stampNs` stays empty without a stamp.
struct ReadDatagram {
  std::optional<int64_t> stampNs;
};
std::optional<ReadDatagram> readDatagram(int fd);

// Fills `answer` from a report on a probe to `destination`: a port
// unreachable from the destination itself reached it; "too big" gives the
// MTU; other unreachable codes stay unreachable with their type and code.
// False for a report that is no answer (a local error without a size).
bool answerFromReport(const QueuedReport& report, const ProbeAddress& destination,
                      ProbeAnswer* answer);

// Now on the clock of the kernel's stamps, in nanoseconds.
int64_t realtimeNowNs();

}  // namespace platform
