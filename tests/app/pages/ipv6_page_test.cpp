// Ping and Trace of a name with IPv6 addresses only, through the window:
// the address the lookup chose reaches the run, in both modes.
#include <QCheckBox>
#include <QLineEdit>
#include <cstring>

#include "tests/app/pages/page_fixture.h"

namespace probe {
namespace {

using namespace platform;

const std::string kHeader6 = "Contacting host: fd13:4::2\r\nHost Name: v6only.example";

class Ipv6Page : public PageTest {
 protected:
  // Scripts the layer so that each probe is answered at once by the destination itself. That is
  // why the traces below end at their first probe: hop 0 in raw mode, hop 1 through the service.
  Ipv6Page() {
    fp.addrInfoByName["v6only"] = fake::addrInfo("v6only.example", {"fd13:4::2"});
    // One ready socket on each wait, so a raw run goes on to receive instead of reporting a
    // time-out.
    fp.selectResult = 1;
    // Each raw wait is answered by the destination's 22-byte echo reply.
    fp.onRecvFrom = [](SOCKET, void* buf, int32_t len, SockAddrInet* from, int32_t*) {
      // Never writes past the caller's buffer. The 22 bytes plus the 40-byte IPv6 header make the
      // 62 shown in the expected text.
      const int32_t n = std::min<int32_t>(len, 22);
      std::memset(buf, 0, static_cast<size_t>(n));
      // 129 is the ICMPv6 type of an echo reply.
      static_cast<uint8_t*>(buf)[0] = 129;
      from->Ipv6.sin6_family = static_cast<int16_t>(AF_INET6_);
      const auto dest = fake::ipv6("fd13:4::2");
      std::memcpy(from->Ipv6.sin6_addr, dest.data(), 16);
      return n;
    };
    // A plain receive gets the same length but no sender address.
    fp.onRecv = [](SOCKET, void* buf, int32_t len) {
      const int32_t n = std::min<int32_t>(len, 22);
      std::memset(buf, 0, static_cast<size_t>(n));
      return n;
    };
  }
};

TEST_F(Ipv6Page, EveryRunReachesTheChosenAddress) {
  const struct {
    const char* field;
    const char* mode;
    bool service;
    const char* go;
    const char* box;
    std::string text;
  } cases[] = {
      {"PingHost", "Check2", false, "Go_Ping", "Progress",
       kHeader6 + "\r\nSent: 62 bytes. Waiting for reply....Received: 62 bytes" +
           "\r\nSent: 62 bytes. Waiting for reply....Received: 62 bytes" +
           "\r\nSent: 62 bytes. Waiting for reply....Received: 62 bytes" +
           "\r\nSent: 62 bytes. Waiting for reply....Received: 62 bytes" +
           "\r\nEnd ping: 4 packets sent, 4 received"},
      {"PingHost", "Check2", true, "Go_Ping", "Progress",
       kHeader6 + "\r\nSent 68 bits to v6only.example...Receiving trip time = 1" +
           "\r\nSent 68 bits to v6only.example...Receiving trip time = 1" +
           "\r\nSent 68 bits to v6only.example...Receiving trip time = 1" +
           "\r\nSent 68 bits to v6only.example...Receiving trip time = 1" + "\r\nPing end. "},
      {"TraceCmd", "Check1", false, "GoTrace", "TraceText",
       kHeader6 + "\r\n0 hop sent. Waiting for reply....Received from: fd13:4::2" +
           "\r\nTrace route end: 0 hops found."},
      {"TraceCmd", "Check1", true, "GoTrace", "TraceText",
       kHeader6 + "\r\n1 hop sent. Waiting for reply....Received from: fd13:4::2" +
           "\r\nTrip time = 1\r\nTrace route end. Found hops:  = 1"},
  };
  for (const auto& c : cases) {
    // The window and the fake serve all four cases, so the call list is emptied to let the counts
    // below speak for one run.
    fp.calls.clear();
    find<QLineEdit>(c.field)->setText("v6only");
    find<QCheckBox>(c.mode)->setChecked(c.service);
    button(c.go)->click();
    EXPECT_EQ(box(c.box), c.text) << c.go << " " << c.service;
    // None of the IPv4 calls may appear, whichever mode runs.
    EXPECT_EQ(fp.count("IcmpCreateFile") + fp.count("IcmpSendEcho") + fp.count("connect"), 0);
    // Shows that the check box really chose the mode: the service run opens the ICMPv6 service,
    // the raw run connects an IPv6 socket.
    EXPECT_EQ(fp.count(c.service ? "Icmp6CreateFile" : "connect6") > 0, true) << c.go;
    EXPECT_TRUE(fp.openSockets.empty());
  }
}

}  // namespace
}  // namespace probe
