#include "app/ping_page.h"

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

constexpr int kEchoCount = 4;
constexpr int32_t kRecvSize = 1024;
constexpr int32_t kIpHeaderSize = 20;
constexpr uint16_t kServiceRequestSize = 20;
constexpr uint32_t kServiceReplySize = 140;
constexpr uint32_t kServiceTimeoutMs = 10000;


}  // namespace

PingPage::PingPage(Mainfrm& main, QWidget* parent) : Page(main, kControls, parent) {
  connect(control<QPushButton>("Go_Ping"), &QPushButton::clicked, this, &PingPage::GoPingClick);
  connect(control<QPushButton>("CancelPing"), &QPushButton::clicked, this, &PingPage::CancelPingClick);
  connect(control<QPushButton>("ExitPing"), &QPushButton::clicked, &main, &Mainfrm::AllExit);
}

void PingPage::appendProgress(const std::string& text) {
  control<OutputBox>("Progress")->append(QString::fromLocal8Bit(text.c_str()));
}

void PingPage::setProgress(const std::string& text) {
  control<OutputBox>("Progress")->setText(QString::fromLocal8Bit(text.c_str()));
}

void PingPage::repaintProgress() { control<OutputBox>("Progress")->repaint(); }

void PingPage::appendError() {
  MainState& s = main_.state();
  appendProgress(s.CrLf + main_.parse_err(s.LastError));
}

void PingPage::GoPingClick() {
  RunScope run(main_);
  if (!run.owned()) return;
  runPing();
}

void PingPage::runPing() {
  MainState& s = main_.state();
  auto* cancel = control<QPushButton>("CancelPing");
  s.PingStop = 0;
  cancel->setText("Stop");
  cancel->repaint();
  s.LastError = 0;
  setProgress("");
  s.HostText = net::trimBlanks(control<QLineEdit>("PingHost")->text().toLocal8Bit().toStdString());
  if (s.StartupResult != 0) return setProgress("InitError" + s.CrLf);
  if (s.HostText.empty()) return setProgress("NoData" + s.CrLf);
  if (s.LocalHostName.empty()) return setProgress("NotConnected");
  s.OwnIP = main_.GetMyAddr(s.LocalHostName);
  main_.GetPeerName();
  if (s.PeerName.size() < 2) return setProgress("No host found.");

  setProgress(contactLines(s, true));
  repaintProgress();

  if (control<QCheckBox>("Check2")->isChecked())
    pingEchoService();
  else
    pingRawSocket();
}

void PingPage::pingRawSocket() {
  MainState& s = main_.state();
  platform::SocketApi& sockets = main_.platform().sockets;
  using namespace platform;

  s.SocketHandle = sockets.socket(AF_INET_, SOCK_RAW_, IPPROTO_ICMP_);
  if (s.SocketHandle == INVALID_SOCKET) {
    s.LastError = sockets.WSAGetLastError();
    return appendError();
  }
  s.PeerAddr = net::ipv4Address(s.PeerIP);
  s.PeerAddrLen = sizeof(SockAddrIn);
  s.LocalAddr = net::ipv4Address(s.OwnIP);
  s.LocalAddrLen = sizeof(SockAddrIn);

  s.LastResult = sockets.bind(s.SocketHandle, &s.LocalAddr, s.LocalAddrLen);
  s.LastResult = sockets.connect(s.SocketHandle, &s.PeerAddr, s.PeerAddrLen);
  if (s.LastResult != 0) {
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
    net::SetAdd(s.SocketHandle, s.ReadSet);
    s.LastResult = sockets.send(s.SocketHandle, request.data(), requestLength, 0);
    if (s.LastResult == SOCKET_ERROR) {
      s.LastError = sockets.WSAGetLastError();
      appendError();
      s.LastResult = sockets.closesocket(s.SocketHandle);
      net::SetZero(s.ReadSet);
      return;
    }
    s.LastResult += kIpHeaderSize;
    appendProgress(s.CrLf + "Sent: " + std::to_string(s.LastResult) + " bytes. Waiting for reply.");
    repaintProgress();

    s.LastResult = sockets.select(0, &s.ReadSet, &s.WriteSet, &s.ExceptSet, &s.SelectTimeout);
    main_.processPendingEvents();
    if (s.LastResult > 0) {
      s.LastResult = sockets.recv(s.SocketHandle, s.RecvBuf.data(), kRecvSize, 0);
      appendProgress("...Received: " + std::to_string(s.LastResult) + " bytes");
    } else {
      appendProgress("...Received: Time Out");
      ++losses;
    }

    main_.processPendingEvents();
    repaintProgress();
    net::SetZero(s.ReadSet);
    s.RecvBuf.assign(kRecvSize, ' ');
    ++n;
  } while (n <= kEchoCount && s.PingStop == 0);

  appendProgress(s.CrLf + "End ping: " + std::to_string(n - 1) + " packets sent, " +
                 std::to_string(n - 1 - losses) + " received");
  s.LastResult = sockets.closesocket(s.SocketHandle);
  control<QPushButton>("CancelPing")->setText("Clear");
}

void PingPage::pingEchoService() {
  MainState& s = main_.state();
  platform::IcmpApi& icmp = main_.platform().icmp;
  using namespace platform;

  IpOptionInformation options{};
  options.Ttl = 255;
  const HANDLE handle = icmp.IcmpCreateFile();
  const uint32_t destination = inet_addr(s.PeerIP.c_str());
  const net::EchoRequest request = net::BuildEchoRequest(8);
  alignas(IcmpEchoReply) uint8_t reply[kServiceReplySize] = {};

  for (int16_t echo = 1; echo <= kEchoCount; ++echo) {
    repaintProgress();
    appendProgress(s.CrLf + "Sent " + std::to_string(kServiceRequestSize + 28) + " bits to ");
    appendProgress(s.PeerName);
    icmp.IcmpSendEcho(handle, destination, request.data(), kServiceRequestSize, &options, reply,
                      kServiceReplySize, kServiceTimeoutMs);
    uint32_t roundTrip = 0;
    std::memcpy(&roundTrip, reply + offsetof(IcmpEchoReply, RoundTripTime), sizeof roundTrip);
    appendProgress("...Receiving trip time = " + std::to_string(roundTrip));
  }
  appendProgress(s.CrLf + "Ping end. ");
  icmp.IcmpCloseHandle(handle);
}

void PingPage::CancelPingClick() {
  pressClearStop("CancelPing", main_.state().PingStop, [this] {
    setProgress("");
    control<QLineEdit>("PingHost")->clear();
  });
}
