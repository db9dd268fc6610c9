#include "app/trace_page.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <cstring>

#include "app/main_window.h"
#include "app/peer_lines.h"
#include "app/run_scope.h"
#include "net/blanks.h"
#include "net/socket_address.h"
#include "app/output_box.h"
#include "net/echo_request.h"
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

constexpr int32_t kMaxHop = 25;
constexpr int32_t kIpHeaderSize = 20;
constexpr int32_t kReceiveAreaSize = 1024;
constexpr int kSourceAddressOffset = 12;  // in the IPv4 header
constexpr uint16_t kServiceRequestSize = 20;
constexpr uint32_t kServiceReplySize = 140;
constexpr uint32_t kServiceTimeoutMs = 10000;


}  // namespace

TracePage::TracePage(Mainfrm& main, QWidget* parent) : Page(main, kControls, parent) {
  connect(control<QPushButton>("GoTrace"), &QPushButton::clicked, this, &TracePage::GoTraceClick);
  connect(control<QPushButton>("ClrTrace"), &QPushButton::clicked, this, &TracePage::ClrTraceClick);
  connect(control<QPushButton>("TraceExit"), &QPushButton::clicked, &main, &Mainfrm::AllExit);
}

void TracePage::appendTrace(const std::string& text) {
  control<OutputBox>("TraceText")->append(QString::fromLocal8Bit(text.c_str()));
}

void TracePage::setTrace(const std::string& text) {
  control<OutputBox>("TraceText")->setText(QString::fromLocal8Bit(text.c_str()));
}

void TracePage::repaintTrace() { control<OutputBox>("TraceText")->repaint(); }

void TracePage::appendError() {
  MainState& s = main_.state();
  appendTrace(s.CrLf + main_.parse_err(s.LastError));
}

void TracePage::GoTraceClick() {
  RunScope run(main_);
  if (!run.owned()) return;
  auto* clear = control<QPushButton>("ClrTrace");
  clear->setText("Stop");
  clear->repaint();
  gotest();
  clear->setText("Clear");
}

void TracePage::gotest() {
  MainState& s = main_.state();
  control<QPushButton>("ClrTrace")->setText("Stop");
  s.TraceStop = 0;
  s.LastError = 0;
  setTrace("");
  s.HostText = net::trimBlanks(control<QLineEdit>("TraceCmd")->text().toLocal8Bit().toStdString());
  if (s.StartupResult != 0) return setTrace("InitError");
  if (s.HostText.empty()) return setTrace("NoData");
  if (s.LocalHostName.empty()) return setTrace("NotConnected");
  s.OwnIP = main_.GetMyAddr(s.LocalHostName);
  main_.GetPeerName();
  if (s.PeerName.size() < 2) return setTrace("No host found.");

  setTrace(contactLines(s, true));
  repaintTrace();

  if (control<QCheckBox>("Check1")->isChecked())
    traceEchoService();
  else
    traceRawSocket();
}

void TracePage::traceRawSocket() {
  MainState& s = main_.state();
  platform::SocketApi& sockets = main_.platform().sockets;
  using namespace platform;

  s.SocketHandle = sockets.socket(AF_INET_, SOCK_RAW_, IPPROTO_ICMP_);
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
    s.LastResult = sockets.setsockopt(receiving, SOL_SOCKET_, SO_REUSEADDR_, &optionValue,
                                      sizeof optionValue);
    s.LastResult = sockets.setsockopt(s.SocketHandle, IPPROTO_IP_, IP_TTL_, &optionValue,
                                      sizeof optionValue);
    if (s.LastResult != 0) {
      s.LastError = sockets.WSAGetLastError();
      appendTrace(s.CrLf + (s.LastError == 0 ? std::string("Option not supported")
                                             : main_.parse_err(s.LastError)));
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
    expectedLength = s.LastResult + kIpHeaderSize;
    appendTrace(s.CrLf + std::to_string(hop) + " hop sent. Waiting for reply.");
    repaintTrace();

    s.LastResult = sockets.select(0, &s.ReadSet, &s.WriteSet, &s.ExceptSet, &s.SelectTimeout);
    if (s.LastResult > 0) {
      receivedLength = sockets.recv(receiving, receiveArea, kReceiveAreaSize, 0);
      uint32_t source = 0;
      std::memcpy(&source, receiveArea + kSourceAddressOffset, sizeof source);
      appendTrace("...Received from: " + main_.GetMyIPAddr(source));
    } else {
      appendTrace("...Received Time Out");
    }

    main_.processPendingEvents();
    repaintTrace();
    net::SetZero(s.ReadSet);
    ++hop;
  } while (receivedLength != expectedLength && hop <= kMaxHop && s.TraceStop == 0);

  if (hop > kMaxHop)
    appendTrace(s.CrLf + "More then 25 hops. Giving up!");
  else
    appendTrace(s.CrLf + "Trace route end: " + std::to_string(hop - 1) + " hops found.");
  closeBoth();
}

void TracePage::traceEchoService() {
  MainState& s = main_.state();
  platform::IcmpApi& icmp = main_.platform().icmp;
  using namespace platform;

  IpOptionInformation options{};
  const HANDLE handle = icmp.IcmpCreateFile();
  const uint32_t destination = inet_addr(s.PeerIP.c_str());
  const net::EchoRequest request = net::BuildEchoRequest(8);
  alignas(IcmpEchoReply) uint8_t reply[kServiceReplySize] = {};

  auto field32 = [&](size_t offset) {
    uint32_t v = 0;
    std::memcpy(&v, reply + offset, sizeof v);
    return v;
  };
  const size_t replyTtlOffset = offsetof(IcmpEchoReply, Options) + offsetof(IpOptionInformation, Ttl);

  do {
    ++options.Ttl;
    repaintTrace();
    appendTrace(s.CrLf + std::to_string(options.Ttl) + " hop sent. Waiting for reply.");
    icmp.IcmpSendEcho(handle, destination, request.data(), kServiceRequestSize, &options, reply,
                      kServiceReplySize, kServiceTimeoutMs);
    appendTrace("...Received from: ");
    const uint8_t* address = reply + offsetof(IcmpEchoReply, Address);
    appendTrace(std::to_string(address[0]) + "." + std::to_string(address[1]) + "." +
                std::to_string(address[2]) + "." + std::to_string(address[3]));
    appendTrace(s.CrLf + "Trip time = " +
                std::to_string(field32(offsetof(IcmpEchoReply, RoundTripTime))));
    main_.processPendingEvents();
  } while (options.Ttl <= kMaxHop && reply[replyTtlOffset] == 0);

  appendTrace(s.CrLf + "Trace route end. Found hops:  = " + std::to_string(options.Ttl));
  icmp.IcmpCloseHandle(handle);
}

void TracePage::ClrTraceClick() {
  pressClearStop("ClrTrace", main_.state().TraceStop, [this] {
    setTrace("");
    control<QLineEdit>("TraceCmd")->clear();
  });
}
