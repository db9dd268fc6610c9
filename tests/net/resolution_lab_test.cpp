// Host resolution and the Name Lookup page on the real layer, against the
// lab's DNS server: what the address way and the name way find, what the
// page shows, the silent zone, and the host's own name mapped to 127.0.1.1.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netdb.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "tests/netlab/lab.h"
#include "tests/support/window_fixture.h"

namespace {

std::string fileText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Peer {
  std::string name, alias, ip;
};

std::ostream& operator<<(std::ostream& os, const Peer& p) {
  return os << "{name '" << p.name << "', alias '" << p.alias << "', ip '" << p.ip << "'}";
}
bool operator==(const Peer& a, const Peer& b) {
  return a.name == b.name && a.alias == b.alias && a.ip == b.ip;
}

class ResolutionLab : public ::testing::Test, public support::WindowFixture {
 protected:
  void SetUp() override {
    NETLAB_REQUIRE_LAB();
    destIp = netlab::env("NETLAB_DEST_IP");
    destName = netlab::env("NETLAB_DEST_NAME");
    openOnLinux();
  }

  // GetPeerName on host text as a page hands it over.
  Peer resolve(const std::string& host) {
    MainState& st = window->state();
    st.HostText = host;
    window->GetPeerName();
    return {st.PeerName, st.PeerAlias, st.PeerIP};
  }

  // The page: types `host`, clicks Go, gives the answer box.
  std::string lookup(const std::string& host) {
    window->findChild<QLineEdit*>("Lookfor")->setText(QString::fromStdString(host));
    window->findChild<QPushButton*>("golook")->click();
    return text("Namelook");
  }
  QTimer* timer1() { return window->findChild<QTimer*>("Timer1"); }

  // Whether the lab's DNS server was asked `question` (e.g. "query[PTR]
  // 255.255.255.255.in-addr.arpa"); the log is written as queries come.
  bool serverWasAsked(const std::string& question, int withinMs = 2000) {
    return netlab::waitUntil(netlab::env("NETLAB_NS_CLIENT"),
                             "grep -qF '" + question + " from' " + netlab::env("NETLAB_DNS_LOG"),
                             std::chrono::milliseconds(withinMs));
  }

  std::string found(const std::string& ip, const std::string& name) {
    return "PeerIP addr: " + ip + "\r\nPeerName: " + name;
  }
  // The lookup page's line for the destination's IPv6 address, which its
  // names have beside the IPv4 one.
  std::string otherDest6() { return "\r\nOther addr: " + netlab::env("NETLAB_DEST_IP6"); }

  std::string destIp, destName;
};

TEST_F(ResolutionLab, HostTextsGoTheAddressWayOrTheNameWay) {
  struct Case {
    std::string host;
    Peer expected;
    std::string question;  // what the DNS server must have been asked
  };
  const Case cases[] = {
      // Addresses: a reverse lookup, and the address comes back unchanged,
      // zero bytes included.
      {destIp, {destName, "", destIp}, ""},
      {netlab::env("NETLAB_DNS_IP"),
       {"dns.netlab.test", "", netlab::env("NETLAB_DNS_IP")},
       "query[PTR] 53.1.213.10.in-addr.arpa"},
      {"10.213.2.1", {"r1.netlab.test", "", "10.213.2.1"}, "query[PTR] 1.2.213.10.in-addr.arpa"},
      // An address without a reverse name: no host, although the name way
      // would have given the address back as its own name.
      {"10.213.99.99", {}, "query[PTR] 99.99.213.10.in-addr.arpa"},
      // Every complete address goes the address way.
      {"1.2.3.4", {}, "query[PTR] 4.3.2.1.in-addr.arpa"},
      // Digits first do not make an address: the name way.
      {"1234host", {}, "query[A] 1234host"},
      // Names.
      {destName, {destName, "", destIp}, "query[A] " + destName},
      {netlab::env("NETLAB_NAME_CNAME4"), {destName, "www4", destIp}, "query[A] www4"},
      {netlab::env("NETLAB_NAME_CNAME3"), {destName, "ww3", destIp}, "query[A] ww3"},
      {netlab::env("NETLAB_NAME_ONECHAR"), {"h", "", destIp}, "query[A] h"},
      {netlab::env("NETLAB_CLIENT_NAME"),
       {"client.netlab.test", "", netlab::env("NETLAB_CLIENT_IP")},
       ""},
      {netlab::env("NETLAB_NAME_UNKNOWN"), {}, "query[A] nosuchhost.netlab.test"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    EXPECT_EQ(c.expected, resolve(c.host));
    EXPECT_EQ("", text("Progress"));
    EXPECT_FALSE(timer1()->isActive());
    if (!c.question.empty()) {
      EXPECT_TRUE(serverWasAsked(c.question)) << c.question;
    }
  }
  // No text was taken for the address that inet_addr gives bad text.
  EXPECT_EQ(std::string::npos,
            fileText(netlab::env("NETLAB_DNS_LOG")).find("255.255.255.255.in-addr.arpa"));
}

TEST_F(ResolutionLab, AFailedResolutionRightAfterASuccessfulOneLeavesNothingOfIt) {
  const struct {
    std::string good, bad;
  } pairs[] = {
      {netlab::env("NETLAB_NAME_CNAME4"), netlab::env("NETLAB_NAME_UNKNOWN")},
      {destIp, "10.213.99.99"},
      {destName, "1234host"},
      {netlab::env("NETLAB_NAME_CNAME4"), "10.213.99.99"},
  };
  for (const auto& p : pairs) {
    SCOPED_TRACE(p.good + " then " + p.bad);
    ASSERT_EQ(destIp, resolve(p.good).ip);
    EXPECT_EQ(Peer{}, resolve(p.bad));
    ASSERT_NE("No host found.", lookup(p.good));
    EXPECT_EQ("No host found.", lookup(p.bad));
  }
}

TEST_F(ResolutionLab, GetMyAddrGivesTheFirstAddressOrNone) {
  EXPECT_EQ(destIp, window->GetMyAddr(destName));
  EXPECT_EQ(destIp, window->GetMyAddr(netlab::env("NETLAB_NAME_CNAME4")));
  EXPECT_EQ("0.0.0.0", window->GetMyAddr(netlab::env("NETLAB_NAME_UNKNOWN")));
  EXPECT_EQ("0.0.0.0", window->GetMyAddr("nosuchhost"));
}

TEST_F(ResolutionLab, ThePageShowsWhatTheServerAnswers) {
  const struct {
    std::string field, shown;
  } cases[] = {
      {netlab::env("NETLAB_NAME_CNAME4"),
       found(destIp, destName) + "\r\nAlias: www4" + otherDest6()},
      {netlab::env("NETLAB_NAME_CNAME3"), found(destIp, destName) + otherDest6()},
      {netlab::env("NETLAB_NAME_NOALIAS"), found(destIp, destName) + otherDest6()},
      {"  " + netlab::env("NETLAB_DNS_IP") + "  ",
       found(netlab::env("NETLAB_DNS_IP"), "dns.netlab.test")},
      {destIp, found(destIp, destName)},
      {"1.2.3.4", "No host found."},
      {netlab::env("NETLAB_NAME_ONECHAR"), "No host found."},
      {netlab::env("NETLAB_NAME_UNKNOWN"), "No host found."},
      {"1234host", "No host found."},
      {"10.213.99.99", "No host found."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(c.shown, lookup(c.field));
    EXPECT_EQ("", text("Progress")) << "a lookup that was answered reports nothing there";
  }
}

// The names and literals that are more than one IPv4 address: each shows
// the address it uses first, then the name's other addresses.
TEST_F(ResolutionLab, EveryKindOfHostOnThePage) {
  const std::string dest6 = netlab::env("NETLAB_DEST_IP6");
  const struct {
    std::string field, shown, question;
  } cases[] = {
      {netlab::env("NETLAB_NAME_DIGITS"), found(destIp, "123.netlab.test"),
       "query[A] 123.netlab.test"},
      {netlab::env("NETLAB_NAME_IDN"), found(destIp, "bücher.netlab.test") + otherDest6(),
       "query[A] " + netlab::env("NETLAB_NAME_IDN_ACE")},
      {netlab::env("NETLAB_NAME_V6ONLY"), found(dest6, "v6only.netlab.test"),
       "query[AAAA] v6only.netlab.test"},
      {dest6, found(dest6, destName),
       "query[PTR] 2.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.4.0.0.0.3.1.d.f.ip6.arpa"},
      {"[fd13:4:0:0::2]", found(dest6, destName), ""},
      {"::ffff:" + destIp, found(destIp, destName), ""},
      {netlab::env("NETLAB_NOPTR_IP6"), "No host found.", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(c.shown, lookup(c.field));
    EXPECT_EQ("", text("Progress"));
    if (!c.question.empty()) {
      EXPECT_TRUE(serverWasAsked(c.question)) << c.question;
    }
  }
}

TEST_F(ResolutionLab, ADualStackNameListsItsOtherAddresses) {
  const std::string dual = netlab::env("NETLAB_NAME_DUAL");
  const auto shown = lines(lookup(dual));
  ASSERT_EQ(5u, shown.size()) << lookup(dual);
  const std::string ip4a = destIp, ip4b = netlab::env("NETLAB_DEST2_IP");
  const std::string ip6a = netlab::env("NETLAB_DEST_IP6"), ip6b = netlab::env("NETLAB_DEST2_IP6");
  // The first IPv4 address is the one in use, the other follows it; the
  // IPv6 ones come after, in the resolver's order.
  const bool aFirst = shown[0] == "PeerIP addr: " + ip4a;
  EXPECT_EQ(shown[0], "PeerIP addr: " + (aFirst ? ip4a : ip4b));
  EXPECT_EQ(shown[1], "PeerName: " + dual);
  EXPECT_EQ(shown[2], "Other addr: " + (aFirst ? ip4b : ip4a));
  const std::set<std::string> last(shown.begin() + 3, shown.end());
  EXPECT_EQ(last, (std::set<std::string>{"Other addr: " + ip6a, "Other addr: " + ip6b}));
  EXPECT_EQ(window->state().PeerSockAddr.si_family, platform::AF_INET_);
}

// A zone by name becomes the interface's scope; the text keeps the name.
TEST_F(ResolutionLab, ALinkLocalAddressKeepsItsZone) {
  const std::string linkLocal =
      netlab::env("NETLAB_R1_LINKLOCAL") + "%" + netlab::env("NETLAB_CLIENT_IF");
  resolve(linkLocal);
  const MainState& st = window->state();
  ASSERT_EQ(st.PeerSockAddr.si_family, platform::AF_INET6_);
  EXPECT_EQ(st.PeerSockAddr.Ipv6.sin6_scope_id,
            if_nametoindex(netlab::env("NETLAB_CLIENT_IF").c_str()));
  EXPECT_NE(st.PeerSockAddr.Ipv6.sin6_scope_id, 0u);
  // No reverse name: the Name Lookup page says so.
  EXPECT_EQ("No host found.", lookup(linkLocal));
}

// An answering address without a reverse name is pinged under its address.
TEST_F(ResolutionLab, PingOfAnAddressWithoutAReverseName) {
  const std::string noPtr = netlab::env("NETLAB_NOPTR_IP");
  type("PingHost", noPtr);
  click("Go_Ping");
  std::string expected = "Contacting host: " + noPtr + "\r\nHost Name: " + noPtr;
  for (int i = 0; i < 4; ++i)
    expected += "\r\nSent: 42 bytes. Waiting for reply....Received: 42 bytes";
  expected += "\r\nEnd ping: 4 packets sent, 4 received";
  EXPECT_EQ(expected, text("Progress"));
  EXPECT_TRUE(serverWasAsked("query[PTR] 4.4.213.10.in-addr.arpa", 0));
}

// The silent zone's server never answers, and the lab's resolver keeps
// waiting for about a minute: the page gives up after its own 30 seconds.
TEST_F(ResolutionLab, ASilentServerEndsInTimeOutAfterThirtySeconds) {
  QElapsedTimer clock;
  clock.start();
  const std::string shown = lookup(netlab::env("NETLAB_NAME_SILENT"));
  const qint64 elapsed = clock.elapsed();
  EXPECT_EQ("TimeOut\r\nNo host found.", shown);
  EXPECT_EQ("", text("Progress"));
  EXPECT_FALSE(timer1()->isActive());
  EXPECT_GE(elapsed, 29000);
  EXPECT_LT(elapsed, 45000);
  EXPECT_TRUE(serverWasAsked("query[A] " + netlab::env("NETLAB_NAME_SILENT"), 0));
  const MainState& st = window->state();
  EXPECT_EQ(Peer{}, (Peer{st.PeerName, st.PeerAlias, st.PeerIP}));

  // The next lookup is answered as usual.
  EXPECT_EQ(found(destIp, destName) + "\r\nAlias: www4" + otherDest6(),
            lookup(netlab::env("NETLAB_NAME_CNAME4")));
  EXPECT_FALSE(timer1()->isActive());
}

// The silent server starts answering after the page has given up; the
// resolver's next try (at 60 s with timeout:20 attempts:3) then brings the
// answer, long after the page's wait. It never shows in a later lookup.
TEST_F(ResolutionLab, ALateAnswerNeverReachesALaterLookup) {
  const std::string silent = netlab::env("NETLAB_NAME_SILENT");
  const std::string dnsNs = netlab::env("NETLAB_NS_DNS");
  const std::string stateDir =
      netlab::env("NETLAB_DNS_LOG").substr(0, netlab::env("NETLAB_DNS_LOG").rfind('/'));
  const std::string lateLog = stateDir + "/late-dnsmasq.log";
  const std::string lateIp = "10.213.77.77";

  ASSERT_EQ("TimeOut\r\nNo host found.", lookup(silent));
  ASSERT_EQ("", text("Progress"));

  ASSERT_EQ(0, netlab::runIn(dnsNs, "nft flush chain inet netlab input"));
  netlab::Process late = netlab::startIn(
      dnsNs, {"dnsmasq", "--no-daemon", "--conf-file=/dev/null", "--no-resolv", "--no-hosts",
              "--bind-interfaces", "--listen-address=" + netlab::env("NETLAB_SILENT_IP"),
              "--address=/" + silent + "/" + lateIp, "--pid-file=" + stateDir + "/late-dnsmasq.pid",
              "--user=nobody", "--group=nogroup", "--log-queries", "--log-facility=" + lateLog});
  ASSERT_TRUE(late.started());

  // Answered as usual while the late answer is still on its way.
  EXPECT_EQ(found(destIp, destName) + "\r\nAlias: www4" + otherDest6(),
            lookup(netlab::env("NETLAB_NAME_CNAME4")));

  ASSERT_TRUE(netlab::waitUntil(dnsNs, "grep -qF '" + silent + " is " + lateIp + "' " + lateLog,
                                std::chrono::seconds(50)))
      << "the late answer never came:\n"
      << fileText(lateLog);
  // Time for the layer to take the answer in.
  QElapsedTimer settle;
  settle.start();
  while (settle.elapsed() < 500) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

  EXPECT_EQ(found(destIp, destName) + otherDest6(), lookup(netlab::env("NETLAB_NAME_CNAME3")));
  EXPECT_EQ("No host found.", lookup(netlab::env("NETLAB_NAME_UNKNOWN")));
  EXPECT_EQ(Peer{}, resolve("10.213.99.99"));
  EXPECT_EQ((Peer{destName, "www4", destIp}), resolve(netlab::env("NETLAB_NAME_CNAME4")));
  EXPECT_EQ("", text("Progress")) << "nothing was reported on another page";
  EXPECT_FALSE(timer1()->isActive());
}

// Debian maps the host's own name to 127.0.1.1 (this lab's hosts file too,
// by --map-hostname); a socket bound there cannot reach other hosts, so the
// local address is the client's interface instead.
TEST_F(ResolutionLab, TheOwnHostNameGivesTheInterfaceAddressNot127011) {
  const std::string own = window->state().LocalHostName;
  ASSERT_FALSE(own.empty());
  hostent* byResolver = gethostbyname(own.c_str());
  ASSERT_NE(nullptr, byResolver) << "the hosts file of the lab does not map " << own;
  ASSERT_STREQ("127.0.1.1", inet_ntoa(*reinterpret_cast<in_addr*>(byResolver->h_addr_list[0])));

  EXPECT_EQ(netlab::env("NETLAB_CLIENT_IP"), window->GetMyAddr(own));
  // Another name that the hosts file maps to 127.0.1.1 is not the host's own.
  EXPECT_EQ("127.0.1.1", window->GetMyAddr("loopback-alias"));
}

}  // namespace
