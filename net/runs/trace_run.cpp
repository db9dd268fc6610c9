/*
 * Traces a route by sending echo requests with a growing hop limit and writing who answers.
 * TraceRawSocket() sends on one raw socket and waits with select() on a second; PeerFamily covers
 * the address family and RunSockets closes both on return. TraceEchoService() leaves sending and
 * waiting to EchoServiceRun and acts on the outcome it gives back. Both watch for the destination,
 * an unreachable report, the hop ceiling and TraceStop after each probe, and end through
 * reportRunError() on a failure.
 */
#include "net/runs/trace_run.h"

#include "net/echo_request.h"
#include "net/runs/echo_service_run.h"
#include "net/runs/probe_family.h"
#include "net/runs/run_sockets.h"
#include "net/runs/socket_set.h"

namespace net {
namespace {

using namespace platform;

constexpr int32_t kMaxHop = 25;
constexpr int32_t kReceiveAreaSize = 1024;
const char* const kUnreachable = "Destination unreachable.";

}  // namespace

void TraceRawSocket(ProbeContext& run) {
  MainState& s = run.state;
  SocketApi& sockets = run.platform.sockets;
  PeerFamily family(s);

  s.SocketHandle = sockets.socket(family.af(), SOCK_RAW_, family.protocol());
  // Taken before the second socket() call, which could overwrite the last error.
  const int32_t sendingError = s.SocketHandle == INVALID_SOCKET ? sockets.WSAGetLastError() : 0;
  RunSockets open(sockets, s);
  open.receiving = sockets.socket(family.af(), SOCK_RAW_, family.protocol());
  if (s.SocketHandle == INVALID_SOCKET) return reportRunError(run, sendingError);
  // Without a receiving socket every wait would fail at once and the run
  // would report 26 silent hops instead of the error.
  if (open.receiving == INVALID_SOCKET) return reportRunError(run, sockets.WSAGetLastError());

  family.prepareAddresses(s);
  int32_t hop = 0;
  int32_t expectedLength = 0;
  int32_t receivedLength = 0;
  bool unreachable = false;
  uint8_t receiveArea[kReceiveAreaSize] = {};

  do {
    const int32_t optionValue = hop;
    s.LastResult = sockets.setsockopt(open.receiving, SOL_SOCKET_, SO_REUSEADDR_, &optionValue,
                                      sizeof optionValue);
    s.LastResult = family.setHopLimit(sockets, s.SocketHandle, optionValue);
    if (s.LastResult != 0) {
      s.LastError = sockets.WSAGetLastError();
      // A refusal without an error code gets a fixed line instead of an error text.
      if (s.LastError != 0) return reportRunError(run, s.LastError);
      run.out.append(s.CrLf + "Option not supported");
      return;
    }

    family.bindLocal(sockets, s, s.SocketHandle);
    family.bindLocal(sockets, s, open.receiving);
    s.LastResult = family.connectPeer(sockets, s, s.SocketHandle);
    if (s.LastResult != 0) return reportRunError(run, sockets.WSAGetLastError());

    const EchoRequest request = BuildEchoRequest(family.echoRequestType());
    // select() alters the sets it is given, so they are rebuilt for each probe; only the receiving
    // socket is watched, and only for reading.
    SetZero(s.WriteSet);
    SetZero(s.ExceptSet);
    SetZero(s.ReadSet);
    s.SelectTimeout = TimeVal{hop == 0 ? 1 : 10, 0};
    SetAdd(open.receiving, s.ReadSet);

    s.LastResult = sockets.send(s.SocketHandle, request.data(), kEchoRequestSize, 0);
    if (s.LastResult == SOCKET_ERROR) return reportRunError(run, sockets.WSAGetLastError());
    // An echo reply returns the request's data, so the destination's answer is expected to count
    // the bytes sent plus the IP header: 40 sent over IPv4 would give 60. The loop ends when a
    // received count equals this.
    expectedLength = s.LastResult + family.headerSize();
    run.out.append(s.CrLf + std::to_string(hop) + " hop sent. Waiting for reply.");
    run.out.showProgress();

    s.LastResult = sockets.select(0, &s.ReadSet, &s.WriteSet, &s.ExceptSet, &s.SelectTimeout);
    if (s.LastResult > 0) {
      const PeerFamily::Answer answer =
          family.receiveAnswer(sockets, open.receiving, receiveArea, kReceiveAreaSize);
      receivedLength = answer.count;
      unreachable = family.isUnreachable(receiveArea, answer.count);
      run.out.append("...Received from: " + answer.from);
    } else {
      // receivedLength and unreachable keep their values from the previous pass, which did not end
      // the loop, so a time-out lets it go on.
      run.out.append("...Received Time Out");
    }

    run.waits.processPendingEvents();
    run.out.showProgress();
    SetZero(s.ReadSet);
    // Counted before the loop test: a trace that ends on hop 7 leaves 8, hence the hop - 1 below;
    // after hop 25 it stands at 26 and the loop stops.
    ++hop;
  } while (!unreachable && receivedLength != expectedLength && hop <= kMaxHop && s.TraceStop == 0);

  if (unreachable) run.out.append(s.CrLf + kUnreachable);
  if (hop > kMaxHop && !unreachable)
    run.out.append(s.CrLf + "More then 25 hops. Giving up!");
  else
    run.out.append(s.CrLf + "Trace route end: " + std::to_string(hop - 1) + " hops found.");
}

void TraceEchoService(ProbeContext& run) {
  MainState& s = run.state;
  EchoServiceRun service(run.platform, s);
  if (!service.opened()) return reportRunError(run, service.openError());

  platform::IpOptionInformation options{};
  bool reached = false;
  bool unreachable = false;
  do {
    // Raised before sending, so the first probe has a Ttl of 1, where the raw trace starts at 0.
    ++options.Ttl;
    run.out.showProgress();
    run.out.append(s.CrLf + std::to_string(options.Ttl) + " hop sent. Waiting for reply.");
    const EchoOutcome o = service.send(options);
    if (o.kind == EchoOutcome::LayerError) return reportRunError(run, o.error);
    if (o.kind == EchoOutcome::Answered) {
      run.out.append("...Received from: ");
      run.out.append(o.from);
      run.out.append(s.CrLf + "Trip time = " + std::to_string(o.roundTrip));
      reached = o.fromDestination;
    } else {
      run.out.append("...Received Time Out");
    }
    unreachable = isUnreachableStatus(o.status);
    // A TraceStop set while events are processed here is seen by the loop test right after.
    run.waits.processPendingEvents();
  } while (options.Ttl <= kMaxHop && !reached && !unreachable && s.TraceStop == 0);

  if (unreachable) run.out.append(s.CrLf + kUnreachable);
  run.out.append(s.CrLf + "Trace route end. Found hops:  = " + std::to_string(options.Ttl));
}

}  // namespace net
