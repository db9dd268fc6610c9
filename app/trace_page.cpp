/*
 * Traces the route to a typed host by sending echo requests with a growing time to live and
 * writing each result to the output box. A click on Go claims the shared run, resolves the host
 * and takes one of two paths, chosen by the check box: a pair of raw sockets or the echo service.
 * Both read the peer's address from the shared MainState, where the raw path also keeps its
 * sending socket, sets and last error.
 */
#include "app/trace_page.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <cstring>

#include "app/page_host.h"
#include "app/run_scope.h"
#include "net/echo_request.h"
#include "net/host_resolution.h"
#include "net/socket_address.h"
#include "net/socket_set.h"

namespace {

using K = ControlKind;
constexpr ControlDesign kControls[] = {
    {"Label21", K::Label, "Trace Host: ", 360, 960, 0, 0},
    {"Check1", K::Check, "MS Comp", 4920, 1080, 1215, 495},
    {"TraceCmd", K::LineEdit, "", 360, 1200, 3615, 285},
    {"Label20", K::Label, "Trace view:", 360, 1560, 0, 0},
    {"TraceText", K::OutputBox, "", 360, 1800, 5775, 2775},
    {"GoTrace", K::Button, "Go", 3360, 4920, 615, 375},
    {"ClrTrace", K::Button, "Clear", 4080, 4920, 975, 375},
    {"TraceExit", K::Button, "Exit", 5280, 4920, 855, 375},
};

using probing::kIpHeaderSize;
constexpr int32_t kMaxHop = 25;
constexpr int32_t kReceiveAreaSize = 1024;
constexpr int kSourceAddressOffset = 12;  // in the IPv4 header

}  // namespace

TracePage::TracePage(PageHost& host, QWidget* parent)
    : ProbePage(host, kControls, "TraceText", parent),
      service_(control<QCheckBox>("Check1")),
      traceHost_(control<QLineEdit>("TraceCmd")),
      go_(control<QPushButton>("GoTrace")),
      clear_(control<QPushButton>("ClrTrace")) {
  // An auto-default button outside a dialog stops being the default when
  // it loses the focus; the window's default button must stay one.
  go_->setAutoDefault(false);
  go_->setDefault(true);
  connect(go_, &QPushButton::clicked, this, &TracePage::GoTraceClick);
  connect(clear_, &QPushButton::clicked, this, &TracePage::ClrTraceClick);
  connectExit(control<QPushButton>("TraceExit"));
}

void TracePage::resetChoices(double) { service_->setChecked(false); }

// Pending events are processed during a trace, so Go can be clicked again while one runs; the
// RunScope then owns nothing and the click is dropped. An owned claim is released on return.
void TracePage::GoTraceClick() {
  RunScope run(host_);
  if (!run.owned()) return;
  clear_->setText("Stop");
  gotest();
  clear_->setText("Clear");
}

void TracePage::gotest() {
  MainState& s = host_.state();
  clear_->setText("Stop");
  s.TraceStop = 0;
  if (!resolveTypedHost(traceHost_, {"InitError", "NoData", "NotConnected"})) return;

  if (service_->isChecked())
    traceEchoService();
  else
    traceRawSocket();
}

void TracePage::traceRawSocket() {
  MainState& s = host_.state();
  platform::SocketApi& sockets = host_.platform().sockets;
  using namespace platform;

  s.SocketHandle = sockets.socket(AF_INET_, SOCK_RAW_, IPPROTO_ICMP_);
  // Read before the second socket() call, which could replace the last error.
  const int32_t sendingError = s.SocketHandle == INVALID_SOCKET ? sockets.WSAGetLastError() : 0;
  const SOCKET receiving = sockets.socket(AF_INET_, SOCK_RAW_, IPPROTO_ICMP_);
  if (s.SocketHandle == INVALID_SOCKET) {
    s.LastError = sendingError;
    appendError();
    if (receiving != INVALID_SOCKET) s.LastResult = sockets.closesocket(receiving);
    return;
  }
  // Without a receiving socket every wait would fail at once and the run
  // would report 26 silent hops instead of the error.
  if (receiving == INVALID_SOCKET) {
    s.LastError = sockets.WSAGetLastError();
    appendError();
    s.LastResult = sockets.closesocket(s.SocketHandle);
    return;
  }

  // Every return once both sockets are open goes through here. ReadSet is emptied because it may
  // still hold the receiving socket.
  auto closeBoth = [&] {
    s.LastResult = sockets.closesocket(s.SocketHandle);
    s.LastResult = sockets.closesocket(receiving);
    net::SetZero(s.ReadSet);
  };

  s.PeerAddr = net::ipv4Address(s.PeerIP);
  s.PeerAddrLen = sizeof(SockAddrIn);
  s.LocalAddr = net::ipv4Address(s.OwnIP);
  s.LocalAddrLen = sizeof(SockAddrIn);

  int32_t hop = 0;
  int32_t expectedLength = 0;
  int32_t receivedLength = 0;
  uint8_t receiveArea[kReceiveAreaSize] = {};

  do {
    const int32_t optionValue = hop;
    s.LastResult =
        sockets.setsockopt(receiving, SOL_SOCKET_, SO_REUSEADDR_, &optionValue, sizeof optionValue);
    s.LastResult =
        sockets.setsockopt(s.SocketHandle, IPPROTO_IP_, IP_TTL_, &optionValue, sizeof optionValue);
    if (s.LastResult != 0) {
      s.LastError = sockets.WSAGetLastError();
      append(s.CrLf + (s.LastError == 0 ? std::string("Option not supported")
                                        : host_.parse_err(s.LastError)));
      return closeBoth();
    }

    s.LastResult = sockets.bind(s.SocketHandle, &s.LocalAddr, s.LocalAddrLen);
    s.LastResult = sockets.bind(receiving, &s.LocalAddr, s.LocalAddrLen);
    s.LastResult = sockets.connect(s.SocketHandle, &s.PeerAddr, s.PeerAddrLen);
    if (s.LastResult != 0) {
      s.LastError = sockets.WSAGetLastError();
      appendError();
      return closeBoth();
    }

    const net::EchoRequest request = net::BuildEchoRequest(8);
    // select() overwrites the sets it is given, so they are filled anew for each hop. Hop 0 waits
    // 1 second and the others 10, so the waits of a trace without any reply add up to 1 + 25 * 10
    // = 251 seconds.
    net::SetZero(s.WriteSet);
    net::SetZero(s.ExceptSet);
    net::SetZero(s.ReadSet);
    s.SelectTimeout = TimeVal{hop == 0 ? 1 : 10, 0};
    net::SetAdd(receiving, s.ReadSet);

    s.LastResult = sockets.send(s.SocketHandle, request.data(), net::kEchoRequestSize, 0);
    if (s.LastResult == SOCKET_ERROR) {
      s.LastError = sockets.WSAGetLastError();
      appendError();
      return closeBoth();
    }
    // An echo reply carries the request's data back, so with its IP header it has this length. A
    // reply of another length counts as a hop on the way, and the loop goes on.
    expectedLength = s.LastResult + kIpHeaderSize;
    append(s.CrLf + std::to_string(hop) + " hop sent. Waiting for reply.");
    repaintBox();

    s.LastResult = sockets.select(0, &s.ReadSet, &s.WriteSet, &s.ExceptSet, &s.SelectTimeout);
    if (s.LastResult > 0) {
      // A raw IPv4 socket delivers the IP header too, so the sender's address can be copied from
      // offset 12, still in network byte order.
      receivedLength = sockets.recv(receiving, receiveArea, kReceiveAreaSize, 0);
      uint32_t source = 0;
      std::memcpy(&source, receiveArea + kSourceAddressOffset, sizeof source);
      append("...Received from: " + net::GetMyIPAddr(source));
    } else {
      // receivedLength keeps its earlier value, which differed from expectedLength or the loop
      // would have ended, so a timeout leads to the next hop.
      append("...Received Time Out");
    }

    // A press of Stop can get in here, before the loop condition reads TraceStop.
    host_.waits().processPendingEvents();
    repaintBox();
    net::SetZero(s.ReadSet);
    ++hop;
  } while (receivedLength != expectedLength && hop <= kMaxHop && s.TraceStop == 0);

  // hop is already one past the last one sent: a full reply to hop 3 leaves it at 4, and 3 is
  // reported.
  if (hop > kMaxHop)
    append(s.CrLf + "More then 25 hops. Giving up!");
  else
    append(s.CrLf + "Trace route end: " + std::to_string(hop - 1) + " hops found.");
  closeBoth();
}

void TracePage::traceEchoService() {
  MainState& s = host_.state();
  platform::IpOptionInformation options{};
  probing::EchoServiceRun service(host_.platform().icmp, s.PeerIP);

  do {
    // Raised before the send, so the first Ttl is 1. The condition is tested after the send, so
    // without an answer Ttl 25 still passes and 26 is the last one sent.
    ++options.Ttl;
    repaintBox();
    append(s.CrLf + std::to_string(options.Ttl) + " hop sent. Waiting for reply.");
    service.send(options);
    append("...Received from: ");
    append(service.replyAddress());
    append(s.CrLf + "Trip time = " + std::to_string(service.roundTrip()));
    host_.waits().processPendingEvents();
  } while (options.Ttl <= kMaxHop && service.replyTtl() == 0);

  append(s.CrLf + "Trace route end. Found hops:  = " + std::to_string(options.Ttl));
  service.close();
}

void TracePage::ClrTraceClick() {
  pressClearStop(clear_, host_.state().TraceStop, [this] {
    setText("");
    traceHost_->clear();
  });
}
