/*
 * Gives the Ping and Trace pages their common ground: a wrapper around the ICMP echo service and
 * the steps from a typed host name to a resolved peer. An EchoServiceRun opens its handle when
 * built, and each send overwrites one reply area that the getters read, so they describe the
 * latest echo. The page helpers convert local 8-bit text for the box.
 */
#include "app/probe_page.h"

#include <QLineEdit>
#include <cstddef>
#include <cstring>

#include "app/output_box.h"
#include "app/page_host.h"
#include "app/peer_lines.h"
#include "net/blanks.h"
#include "net/host_resolution.h"

namespace probing {

// The class has no destructor that releases the handle, so its owner must call close() when done.
EchoServiceRun::EchoServiceRun(platform::IcmpApi& icmp, const std::string& peerIP)
    : icmp_(icmp),
      handle_(icmp.IcmpCreateFile()),
      destination_(platform::inet_addr(peerIP.c_str())),
      request_(net::BuildEchoRequest(8)) {}

void EchoServiceRun::send(platform::IpOptionInformation& options) {
  icmp_.IcmpSendEcho(handle_, destination_, request_.data(), kServiceRequestSize, &options, reply_,
                     kServiceReplySize, kServiceTimeoutMs);
}

// Copies the field out of the byte array by its offset; before the first send the area is zero,
// and so is the result.
uint32_t EchoServiceRun::roundTrip() const {
  uint32_t v = 0;
  std::memcpy(&v, reply_ + offsetof(platform::IcmpEchoReply, RoundTripTime), sizeof v);
  return v;
}

// The address lies in network byte order, so its bytes are read as they stand: C0 A8 00 01 gives
// 192.168.0.1.
std::string EchoServiceRun::replyAddress() const {
  const uint8_t* a = reply_ + offsetof(platform::IcmpEchoReply, Address);
  return std::to_string(a[0]) + "." + std::to_string(a[1]) + "." + std::to_string(a[2]) + "." +
         std::to_string(a[3]);
}

uint8_t EchoServiceRun::replyTtl() const {
  return reply_[offsetof(platform::IcmpEchoReply, Options) +
                offsetof(platform::IpOptionInformation, Ttl)];
}

void EchoServiceRun::close() { icmp_.IcmpCloseHandle(handle_); }

}  // namespace probing

ProbePage::ProbePage(PageHost& host, std::span<const ControlDesign> controls, const char* boxName,
                     QWidget* parent)
    : Page(host, controls, parent), box_(control<OutputBox>(boxName)) {}

// The checks run from startup to typed text to local name, and the first that fails decides the
// text. OwnIP is looked up after them because it needs the local host name.
bool ProbePage::resolveTypedHost(const QLineEdit* hostField, const RefusalTexts& refusal) {
  MainState& s = host_.state();
  const auto refuse = [this](const std::string& text) {
    setText(text);
    return false;
  };
  s.LastError = 0;
  setText("");
  s.HostText = net::trimBlanks(hostField->text().toLocal8Bit().toStdString());
  if (s.StartupResult != 0) return refuse(refusal.initError);
  if (s.HostText.empty()) return refuse(refusal.noData);
  if (s.LocalHostName.empty()) return refuse(refusal.notConnected);
  s.OwnIP = net::GetMyAddr(host_.platform(), s.LocalHostName);
  host_.GetPeerName();
  // A name of fewer than two characters counts as not found.
  if (s.PeerName.size() < 2) return refuse("No host found.");

  setText(contactLines(s, true));
  repaintBox();
  return true;
}

void ProbePage::append(const std::string& text) {
  box_->append(QString::fromLocal8Bit(text.c_str()));
}

void ProbePage::setText(const std::string& text) {
  box_->setText(QString::fromLocal8Bit(text.c_str()));
}

void ProbePage::repaintBox() { box_->showSoon(); }

void ProbePage::appendError() {
  MainState& s = host_.state();
  append(s.CrLf + host_.parse_err(s.LastError));
}
