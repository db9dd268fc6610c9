/*
 * Pings the peer already held in the run's state, by one of two routes. PingRawSocket sends and
 * receives on its own socket and keeps its progress in the shared MainState, while PingEchoService
 * leaves the exchange to EchoServiceRun and only words the outcomes. Both send up to four echoes,
 * let pending events run between them and stop early once PingStop is set.
 */
#include "net/runs/ping_run.h"

#include "net/echo_request.h"
#include "net/runs/echo_service_run.h"
#include "net/runs/probe_family.h"
#include "net/runs/run_sockets.h"
#include "net/runs/socket_set.h"

namespace net {
namespace {

using namespace platform;

constexpr int kEchoCount = 4;
constexpr int32_t kRecvSize = 1024;

}  // namespace

bool PingRawSocket(ProbeContext& run) {
  MainState& s = run.state;
  SocketApi& sockets = run.platform.sockets;
  const PeerFamily family(s);
  // Reads the last error before anything else can replace it, and takes the socket out of the
  // shared read set.
  const auto fail = [&] {
    reportRunError(run, sockets.WSAGetLastError());
    SetZero(s.ReadSet);
    return false;
  };

  s.SocketHandle = sockets.socket(family.af(), SOCK_RAW_, family.protocol());
  if (s.SocketHandle == INVALID_SOCKET) return fail();
  const RunSockets open(sockets, s);

  family.prepareAddresses(s);
  family.bindLocal(sockets, s, s.SocketHandle);
  s.LastResult = family.connectPeer(sockets, s, s.SocketHandle);
  if (s.LastResult != 0) return fail();

  const EchoRequest request = BuildEchoRequest(family.echoRequestType());
  SetZero(s.WriteSet);
  SetZero(s.ExceptSet);
  s.SelectTimeout = TimeVal{10, 0};
  // recv writes up to the full size into it.
  if (s.RecvBuf.size() != static_cast<size_t>(kRecvSize)) s.RecvBuf.assign(kRecvSize, ' ');
  // n is the number of the next echo, so n - 1 have been sent when the loop ends. Stopped after
  // the second echo with one time-out, n is 3 and the summary reads 2 sent, 1 received.
  int16_t n = 1;
  int16_t losses = 0;

  do {
    // Added anew each round, since the end of the round empties the set.
    SetAdd(s.SocketHandle, s.ReadSet);
    s.LastResult = sockets.send(s.SocketHandle, request.data(), kEchoRequestSize, 0);
    if (s.LastResult == SOCKET_ERROR) return fail();
    s.LastResult += family.headerSize();
    run.out.append(s.CrLf + "Sent: " + std::to_string(s.LastResult) + " bytes. Waiting for reply.");
    run.out.showProgress();

    s.LastResult = sockets.select(0, &s.ReadSet, &s.WriteSet, &s.ExceptSet, &s.SelectTimeout);
    run.waits.processPendingEvents();
    // A failed wait is negative and counts as a loss, just as a time-out does.
    if (s.LastResult > 0) {
      s.LastResult = family.receive(sockets, s.SocketHandle, s.RecvBuf.data(), kRecvSize);
      run.out.append("...Received: " + std::to_string(s.LastResult) + " bytes");
    } else {
      run.out.append("...Received: Time Out");
      ++losses;
    }

    run.waits.processPendingEvents();
    run.out.showProgress();
    SetZero(s.ReadSet);
    s.RecvBuf.assign(kRecvSize, ' ');
    ++n;
  } while (n <= kEchoCount && s.PingStop == 0);

  run.out.append(s.CrLf + "End ping: " + std::to_string(n - 1) + " packets sent, " +
                 std::to_string(n - 1 - losses) + " received");
  return true;
}

void PingEchoService(ProbeContext& run) {
  MainState& s = run.state;
  EchoServiceRun service(run.platform, s);
  if (!service.opened()) return reportRunError(run, service.openError());

  platform::IpOptionInformation options{};
  options.Ttl = 255;
  for (int16_t echo = 1; echo <= kEchoCount; ++echo) {
    run.out.showProgress();
    run.out.append(s.CrLf + "Sent " + std::to_string(service.sentBits()) + " bits to ");
    run.out.append(s.PeerName);
    const EchoOutcome o = service.send(options);
    switch (o.kind) {
      // The host itself could not send, so the run ends here without the closing line; the other
      // outcomes go on to the next echo.
      case EchoOutcome::LayerError:
        return reportRunError(run, o.error);
      case EchoOutcome::TimedOut:
        run.out.append("...Received: Time Out");
        break;
      case EchoOutcome::Failed:
        run.out.append("...Received: " + echoStatusText(o.status));
        break;
      case EchoOutcome::Answered:
        // A router's report is an answer too, so only a success status shows a trip time.
        if (o.status == IP_SUCCESS_)
          run.out.append("...Receiving trip time = " + std::to_string(o.roundTrip));
        else
          run.out.append("...Received: " + echoStatusText(o.status));
        break;
    }
    run.waits.processPendingEvents();
    if (s.PingStop != 0) break;
  }
  run.out.append(s.CrLf + "Ping end. ");
}

}  // namespace net
