/*
 * Runs the Ping page: Go resolves the typed host and sends up to four echoes, either over a raw
 * ICMP socket or through the echo service, and writes each result to the output box. The socket,
 * addresses, receive buffer and last results live in the shared MainState rather than in locals. A
 * raw-socket run is stopped through PingStop, which is cleared at the start and tested after each
 * round, once pending events have been processed.
 */
#include "app/ping_page.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/output_box.h"
#include "app/page_host.h"
#include "app/run_scope.h"
#include "net/echo_request.h"
#include "net/socket_address.h"
#include "net/socket_set.h"

namespace {

using K = ControlKind;
// The names are the keys the constructor passes to control(), so both must change together.
constexpr ControlDesign kControls[] = {
    {"HstName", K::Label, "Host Name:", 240, 960, 0, 0},
    {"Label15", K::Label, "Ping Host: ", 240, 1320, 0, 0},
    {"Check2", K::Check, "MS Comp", 4440, 1440, 1215, 495},
    {"PingHost", K::LineEdit, "", 240, 1560, 3615, 285},
    {"PPing", K::Label, "Progress: ", 240, 2040, 0, 0},
    {"Progress", K::OutputBox, "", 240, 2280, 5775, 2295},
    {"Go_Ping", K::Button, "Go", 3240, 4920, 615, 375},
    {"CancelPing", K::Button, "Clear", 3960, 4920, 975, 375},
    {"ExitPing", K::Button, "Exit", 5160, 4920, 855, 375},
};

using probing::kIpHeaderSize;
constexpr int kEchoCount = 4;
constexpr int32_t kRecvSize = 1024;

}  // namespace

PingPage::PingPage(PageHost& host, QWidget* parent)
    : ProbePage(host, kControls, "Progress", parent),
      hostName_(control<QLabel>("HstName")),
      service_(control<QCheckBox>("Check2")),
      pingHost_(control<QLineEdit>("PingHost")),
      cancel_(control<QPushButton>("CancelPing")) {
  connect(control<QPushButton>("Go_Ping"), &QPushButton::clicked, this, &PingPage::GoPingClick);
  connect(cancel_, &QPushButton::clicked, this, &PingPage::CancelPingClick);
  connectExit(control<QPushButton>("ExitPing"));
}

void PingPage::showLocalHost(const QString& name) { hostName_->setText("Host Name: " + name); }

void PingPage::showLookupFailure(const QString& text) { box_->setText(text); }

// The scope lives until runPing returns, so a click that arrives while events are processed during
// a run is turned away instead of reusing the same socket and buffer.
void PingPage::GoPingClick() {
  RunScope run(host_);
  if (!run.owned()) return;
  runPing();
}

void PingPage::runPing() {
  MainState& s = host_.state();
  // Cleared before anything else, or a stop left from an earlier run would end this one after its
  // first round.
  s.PingStop = 0;
  cancel_->setText("Stop");
  if (!resolveTypedHost(pingHost_, {"InitError" + s.CrLf, "NoData" + s.CrLf, "NotConnected"}))
    return;

  if (service_->isChecked())
    pingEchoService();
  else
    pingRawSocket();
}

void PingPage::pingRawSocket() {
  MainState& s = host_.state();
  platform::SocketApi& sockets = host_.platform().sockets;
  using namespace platform;

  s.SocketHandle = sockets.socket(AF_INET_, SOCK_RAW_, IPPROTO_ICMP_);
  if (s.SocketHandle == INVALID_SOCKET) {
    // appendError takes the code from the state, so it has to be stored first.
    s.LastError = sockets.WSAGetLastError();
    return appendError();
  }
  s.PeerAddr = net::ipv4Address(s.PeerIP);
  s.PeerAddrLen = sizeof(SockAddrIn);
  s.LocalAddr = net::ipv4Address(s.OwnIP);
  s.LocalAddrLen = sizeof(SockAddrIn);

  s.LastResult = sockets.bind(s.SocketHandle, &s.LocalAddr, s.LocalAddrLen);
  // Fixes the peer for this socket, which is why send and recv below pass no address.
  s.LastResult = sockets.connect(s.SocketHandle, &s.PeerAddr, s.PeerAddrLen);
  if (s.LastResult != 0) {
    // Read before closesocket, which may replace the error code.
    s.LastError = sockets.WSAGetLastError();
    appendError();
    s.LastResult = sockets.closesocket(s.SocketHandle);
    return;
  }

  const net::EchoRequest request = net::BuildEchoRequest(8);
  const int32_t requestLength = net::kEchoRequestSize;
  net::SetZero(s.WriteSet);
  net::SetZero(s.ExceptSet);
  s.SelectTimeout = TimeVal{10, 0};
  // recv writes up to the full size into it.
  if (s.RecvBuf.size() != static_cast<size_t>(kRecvSize)) s.RecvBuf.assign(kRecvSize, ' ');
  int16_t n = 1;
  int16_t losses = 0;

  do {
    // select leaves only the ready sockets in the set, and the round ends by emptying it, so the
    // socket is added again each time.
    net::SetAdd(s.SocketHandle, s.ReadSet);
    s.LastResult = sockets.send(s.SocketHandle, request.data(), requestLength, 0);
    if (s.LastResult == SOCKET_ERROR) {
      s.LastError = sockets.WSAGetLastError();
      appendError();
      s.LastResult = sockets.closesocket(s.SocketHandle);
      net::SetZero(s.ReadSet);
      return;
    }
    // send counts the ICMP message without its IP header. The 20 bytes are added for display: if
    // send returns 40, the box says 60.
    s.LastResult += kIpHeaderSize;
    append(s.CrLf + "Sent: " + std::to_string(s.LastResult) + " bytes. Waiting for reply.");
    repaintBox();

    // Waits up to ten seconds; a result above 0 means that recv has something to read.
    s.LastResult = sockets.select(0, &s.ReadSet, &s.WriteSet, &s.ExceptSet, &s.SelectTimeout);
    host_.waits().processPendingEvents();
    if (s.LastResult > 0) {
      s.LastResult = sockets.recv(s.SocketHandle, s.RecvBuf.data(), kRecvSize, 0);
      append("...Received: " + std::to_string(s.LastResult) + " bytes");
    } else {
      append("...Received: Time Out");
      ++losses;
    }

    host_.waits().processPendingEvents();
    repaintBox();
    net::SetZero(s.ReadSet);
    s.RecvBuf.assign(kRecvSize, ' ');
    // n is the number of the next round, so it stands one above the rounds done. After four rounds
    // it is 5; with one time out the summary reads 4 packets sent, 3 received. A stop after the
    // second round leaves n at 3 and reports 2 sent.
    ++n;
  } while (n <= kEchoCount && s.PingStop == 0);

  append(s.CrLf + "End ping: " + std::to_string(n - 1) + " packets sent, " +
         std::to_string(n - 1 - losses) + " received");
  s.LastResult = sockets.closesocket(s.SocketHandle);
  cancel_->setText("Clear");
}

void PingPage::pingEchoService() {
  MainState& s = host_.state();
  platform::IpOptionInformation options{};
  options.Ttl = 255;
  probing::EchoServiceRun service(host_.platform().icmp, s.PeerIP);

  for (int16_t echo = 1; echo <= kEchoCount; ++echo) {
    repaintBox();
    // The request's 20 plus 28 shows as 48.
    append(s.CrLf + "Sent " + std::to_string(probing::kServiceRequestSize + 28) + " bits to ");
    append(s.PeerName);
    // Blocks until the answer or the time limit; roundTrip then reads the area this call filled,
    // so the order matters.
    service.send(options);
    append("...Receiving trip time = " + std::to_string(service.roundTrip()));
  }
  append(s.CrLf + "Ping end. ");
  service.close();
}

void PingPage::CancelPingClick() {
  pressClearStop(cancel_, host_.state().PingStop, [this] {
    setText("");
    pingHost_->clear();
  });
}
