#include "app/finger_page.h"

#include <QButtonGroup>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <cstring>
#include <string>

#include "app/output_box.h"
#include "app/page_host.h"
#include "app/peer_lines.h"
#include "app/run_scope.h"
#include "net/blanks.h"
#include "net/host_resolution.h"
#include "net/socket_address.h"
#include "net/socket_set.h"

namespace {

using K = ControlKind;
constexpr ControlDesign kControls[] = {
    {"Label17", K::Label, "Finger cmd.:", 360, 960, 0, 0},
    {"FingerCmd", K::LineEdit, "", 360, 1200, 4335, 285},
    {"verbose", K::Radio, "Verbose", 5160, 1200, 975, 255},
    {"Label18", K::Label, "Answer: ", 360, 1680, 0, 0},
    {"FingerText", K::OutputBox, "", 360, 1920, 5775, 2535},
    {"GoFinger", K::Button, "Go", 3480, 4920, 615, 375},
    {"ClsFinger", K::Button, "Clear", 4200, 4920, 975, 375},
    {"Command4", K::Button, "Exit", 5280, 4920, 855, 375},
};

constexpr uint16_t kFingerPort = 79;
constexpr int32_t kRecvSize = 1024;
constexpr int32_t kAnswerWaitSeconds = 35;

QString local8(const std::string& s) {
  return QString::fromLocal8Bit(s.data(), qsizetype(s.size()));
}

// Length of the valid UTF-8 sequence at the start of s, 0 when there is none.
// Overlong forms, surrogates and values past U+10FFFF are not valid.
size_t utf8SequenceLength(std::string_view s) {
  const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const auto cont = [&](size_t i, unsigned lo = 0x80, unsigned hi = 0xBF) {
    return i < s.size() && b(i) >= lo && b(i) <= hi;
  };
  const unsigned lead = b(0);
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return cont(1) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    const unsigned lo = lead == 0xE0 ? 0xA0 : 0x80;
    const unsigned hi = lead == 0xED ? 0x9F : 0xBF;
    return cont(1, lo, hi) && cont(2) ? 3 : 0;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    const unsigned lo = lead == 0xF0 ? 0x90 : 0x80;
    const unsigned hi = lead == 0xF4 ? 0x8F : 0xBF;
    return cont(1, lo, hi) && cont(2) && cont(3) ? 4 : 0;
  }
  return 0;
}

}  // namespace

QString fingerAnswerText(std::string_view bytes) {
  QString out;
  out.reserve(qsizetype(bytes.size()));
  size_t i = 0;
  while (i < bytes.size()) {
    const std::string_view rest = bytes.substr(i);
    const size_t n = utf8SequenceLength(rest);
    if (rest[0] == '\0') {
      out += QChar(0x2400);  // SYMBOL FOR NULL
      i += 1;
    } else if (n > 0) {
      out += QString::fromUtf8(rest.data(), qsizetype(n));
      i += n;
    } else {
      out += QChar(static_cast<unsigned char>(rest[0]));  // Latin-1
      i += 1;
    }
  }
  return out;
}

FingerPage::FingerPage(PageHost& host, QWidget* parent)
    : Page(host, kControls, parent),
      command_(control<QLineEdit>("FingerCmd")),
      verbose_(control<QRadioButton>("verbose")),
      answer_(control<OutputBox>("FingerText")) {
  connect(control<QPushButton>("GoFinger"), &QPushButton::clicked, this,
          &FingerPage::GoFingerClick);
  connect(control<QPushButton>("ClsFinger"), &QPushButton::clicked, this,
          &FingerPage::ClsFingerClick);
  connectExit(control<QPushButton>("Command4"));
}

void FingerPage::joinOptions(QButtonGroup& group) {
  group.addButton(verbose_);
  verbose_->installEventFilter(this);
}

bool FingerPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == verbose_ && event->type() == QEvent::MouseButtonDblClick && verbose_->group()) {
    // The first click of a double-click has selected it; the double-click
    // inverts it. An exclusive group refuses to clear its checked button.
    QButtonGroup* options = verbose_->group();
    // The second press of the pair has pressed the button down; its release
    // must not click it again.
    verbose_->setDown(false);
    if (verbose_->isChecked()) {
      options->setExclusive(false);
      verbose_->setChecked(false);
      options->setExclusive(true);
    } else {
      verbose_->setChecked(true);  // the group clears the other three
    }
    return true;
  }
  return Page::eventFilter(watched, event);
}

void FingerPage::GoFingerClick() {
  // The host lookup lets other handlers run; a second run would share the
  // socket, the sets and the receive area with this one.
  RunScope run(host_);
  if (run.owned()) fingerRun();
}

void FingerPage::fingerRun() {
  MainState& s = host_.state();
  platform::SocketApi& sockets = host_.platform().sockets;
  auto* box = answer_;
  const auto append = [&](const QString& more) { box->append(local8(s.CrLf) + more); };
  const auto appendError = [&] {
    s.LastError = sockets.WSAGetLastError();
    append(local8(host_.parse_err(s.LastError)));
  };

  s.LastError = 0;
  box->setText(QString());
  s.RecvBuf.assign(kRecvSize, ' ');

  if (s.StartupResult != 0) {
    box->setText("InitError");
    return;
  }
  const QString typed = command_->text();
  if (typed.isEmpty()) {
    box->setText("NoData");
    return;
  }
  if (s.LocalHostName.empty()) {
    box->setText("NotConnected");
    return;
  }
  s.OwnIP = net::GetMyAddr(host_.platform(), s.LocalHostName);

  const std::string command(net::trimBlanks(typed.toLocal8Bit().toStdString()));
  const auto at = command.find('@');
  // The resolver takes the host without the blanks a user may leave after
  // the "@"; the query still carries the command as typed.
  s.HostText = at == std::string::npos ? command : net::trimBlanks(command.substr(at + 1));
  if (s.HostText.empty()) {
    box->setText("NoData");
    return;
  }

  host_.GetPeerName();
  if (s.PeerName.size() < 2) {
    append("No host found.");
    return;
  }
  box->setText(local8(contactLines(s, false)));
  box->showSoon();

  s.SocketHandle =
      sockets.socket(platform::AF_INET_, platform::SOCK_STREAM_, platform::IPPROTO_TCP_);
  if (s.SocketHandle == platform::INVALID_SOCKET) {
    appendError();
    return;
  }
  const auto closeSocket = [&] {
    net::SetZero(s.ReadSet);
    s.LastResult = sockets.closesocket(s.SocketHandle);
  };

  s.PeerAddr = net::ipv4Address(s.PeerIP, kFingerPort);
  s.PeerAddrLen = sizeof s.PeerAddr;
  s.LocalAddr = net::ipv4Address(s.OwnIP);
  s.LocalAddrLen = sizeof s.LocalAddr;

  s.LastResult = sockets.bind(s.SocketHandle, &s.LocalAddr, s.LocalAddrLen);
  s.LastResult = sockets.connect(s.SocketHandle, &s.PeerAddr, s.PeerAddrLen);
  if (s.LastResult != 0) {
    appendError();
    closeSocket();
    return;
  }

  const bool verbose = verbose_->isChecked();
  // Sent as the UTF-8 bytes of the command; the length is that of the bytes,
  // so a command with non-ASCII characters is not cut short.
  const std::string query = (verbose ? "/W " : " ") + command + s.CrLf;

  net::SetZero(s.WriteSet);
  net::SetZero(s.ExceptSet);
  s.SelectTimeout = {kAnswerWaitSeconds, 0};
  // The sets are shared with the ping and trace pages; this wait is on this
  // socket alone.
  net::SetZero(s.ReadSet);
  net::SetAdd(s.SocketHandle, s.ReadSet);

  s.LastResult = sockets.sendto(s.SocketHandle, query.data(), static_cast<int32_t>(query.size()), 0,
                                &s.PeerAddr, s.PeerAddrLen);
  if (s.LastResult == platform::SOCKET_ERROR) {
    appendError();
    closeSocket();
    return;
  }
  append("Finger Command sent. Waiting for reply..." + local8(s.CrLf));
  box->showSoon();

  s.LastResult = sockets.select(0, &s.ReadSet, &s.WriteSet, &s.ExceptSet, &s.SelectTimeout);
  if (s.LastResult > 0) {
    s.LastResult = sockets.recv(s.SocketHandle, s.RecvBuf.data(), kRecvSize, 0);
    const size_t received = s.LastResult > 0 ? static_cast<size_t>(s.LastResult) : 0;
    append(fingerAnswerText(net::trimBlanks(std::string_view(s.RecvBuf).substr(0, received))));
  } else {
    append("Time Out");
  }
  box->showSoon();
  closeSocket();
}

void FingerPage::ClsFingerClick() {
  answer_->setText(QString());
  command_->setText(QString());
}
