// Which address a resolution uses, of either family, and the name's other
// addresses that the Name Lookup page lists after its lines.
#include <gtest/gtest.h>

#include <QTimer>
#include <cstring>
#include <string>
#include <vector>

#include "net/error_texts.h"
#include "tests/support/window_fixture.h"

namespace {

class AddressChoice : public ::testing::Test, public support::WindowFixture {
 protected:
  AddressChoice() {
    fp.hostsByName["fakehost"] = fake::host("fakehost", {}, {{192, 168, 7, 2}});
    // A: IPv4 only, as the by-name lookup always found.
    fp.hostsByName["a.test"] = fake::host("a.test", {"www.a.test"}, {{10, 88, 1, 1}});
    // AAAA only: the by-name lookup finds nothing.
    fp.addrInfoByName["aaaa.test"] = fake::addrInfo("aaaa.test", {"fd88:3:0:0::2", "fd88:3::3"});
    // Both: the by-name lookup's first IPv4 address, whatever the
    // resolver's order.
    fp.hostsByName["dual.test"] = fake::host("dual.test", {}, {{10, 88, 1, 2}, {10, 88, 1, 3}});
    fp.addrInfoByName["dual.test"] = fake::addrInfo(
        "dual.test", {"fd88:3::2", "10.88.1.3", "10.88.1.2", "fd88:3::2", "fd88:3::4"});
    // Both, with the IPv4 address known to the address lookup alone.
    fp.addrInfoByName["late4.test"] = fake::addrInfo("late4.test", {"fd88:3::5", "10.88.1.5"});
    // An IPv4-mapped address is the IPv4 address it holds.
    fp.addrInfoByName["mapped.test"] =
        fake::addrInfo("mapped.test", {"fd88:3::6", "::ffff:10.88.1.6"});
    fp.addrInfoByName["xn--bcher-kva.test"] = fake::addrInfo("xn--bcher-kva.test", {"fd88:3::7"});
    // Reverse names of literals.
    fp.hostsByAddr6[fake::ipv6("fd88:3::2")] = fake::host("dest6.test", {}, {});
    fp.hostsByAddr6[fake::ipv6("fe80::1")] = fake::host("router6.test", {}, {});
    uint32_t key;
    const uint8_t bytes[4] = {10, 0, 0, 1};
    std::memcpy(&key, bytes, 4);
    fp.hostsByAddr[key] = fake::host("ten.test", {}, {{10, 0, 0, 1}});
    // A zone by name: the resolver knows its interface.
    fp.addrInfoByName["fe80::1%eth0"] = fake::addrInfo("fe80::1%eth0", {"fe80::1%7"});
  }

  std::string lookup(const std::string& host) {
    if (!window) open();
    type("Lookfor", host);
    click("golook");
    return text("Namelook");
  }
};

TEST_F(AddressChoice, EachKindOfHostUsesItsAddress) {
  struct Case {
    const char* typed;
    const char* shown;
    int32_t family;
    uint32_t scopeId;
  } cases[] = {
      {"a.test", "PeerIP addr: 10.88.1.1\r\nPeerName: a.test\r\nAlias: www.a.test",
       platform::AF_INET_, 0},
      {"aaaa.test", "PeerIP addr: fd88:3::2\r\nPeerName: aaaa.test\r\nOther addr: fd88:3::3",
       platform::AF_INET6_, 0},
      {"dual.test",
       "PeerIP addr: 10.88.1.2\r\nPeerName: dual.test\r\nOther addr: 10.88.1.3\r\n"
       "Other addr: fd88:3::2\r\nOther addr: fd88:3::4",
       platform::AF_INET_, 0},
      {"late4.test", "PeerIP addr: 10.88.1.5\r\nPeerName: late4.test\r\nOther addr: fd88:3::5",
       platform::AF_INET_, 0},
      {"mapped.test", "PeerIP addr: 10.88.1.6\r\nPeerName: mapped.test\r\nOther addr: fd88:3::6",
       platform::AF_INET_, 0},
      {"bücher.test", "PeerIP addr: fd88:3::7\r\nPeerName: bücher.test", platform::AF_INET6_, 0},
      // Literals, looked up by their reverse names.
      {"fd88:3::2", "PeerIP addr: fd88:3::2\r\nPeerName: dest6.test", platform::AF_INET6_, 0},
      {"[fd88:3:0::2]", "PeerIP addr: fd88:3::2\r\nPeerName: dest6.test", platform::AF_INET6_, 0},
      {"fe80::1%3", "PeerIP addr: fe80::1%3\r\nPeerName: router6.test", platform::AF_INET6_, 3},
      {"[fe80::1%eth0]", "PeerIP addr: fe80::1%eth0\r\nPeerName: router6.test", platform::AF_INET6_,
       7},
      {"::ffff:10.0.0.1", "PeerIP addr: 10.0.0.1\r\nPeerName: ten.test", platform::AF_INET_, 0},
      {"fe80::1%nosuch", "No host found.", 0, 0},
      {"fd88:3::9", "No host found.", platform::AF_INET6_, 0},
      {"nowhere.test", "No host found.", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(lookup(c.typed), c.shown);
    const MainState& st = window->state();
    EXPECT_EQ(st.PeerSockAddr.si_family, c.family);
    if (c.family == platform::AF_INET6_) {
      EXPECT_EQ(st.PeerSockAddr.Ipv6.sin6_scope_id, c.scopeId);
    }
    EXPECT_EQ(text("Progress"), "");
  }
}

// The IPv4 name way stays as it was: an address lookup is made only where
// the page lists the other addresses.
TEST_F(AddressChoice, ProbingPagesAskForEveryAddressOnlyWithoutAnIpv4One) {
  open();
  for (const char* host : {"a.test", "dual.test"}) {
    fp.addrInfoNames.clear();
    type("PingHost", host);
    click("Go_Ping");
    EXPECT_TRUE(fp.addrInfoNames.empty()) << host;
  }
  type("PingHost", "aaaa.test");
  click("Go_Ping");
  EXPECT_EQ(fp.addrInfoNames, std::vector<std::string>{"aaaa.test"});
  EXPECT_EQ(text("Progress").rfind("Contacting host: fd88:3::2\r\nHost Name: aaaa.test\r\n", 0),
            0u);
}

TEST_F(AddressChoice, AtMostSixteenOtherAddressesAreListed) {
  std::vector<std::string> many;
  for (int i = 1; i <= 20; ++i) many.push_back("fd88:9::" + std::to_string(i));
  many.push_back("10.88.9.1");
  fp.addrInfoByName["many.test"] = fake::addrInfo("many.test", many);
  const auto lines = support::WindowFixture::lines(lookup("many.test"));
  ASSERT_EQ(lines.size(), 2u + 16u);
  EXPECT_EQ(lines[0], "PeerIP addr: 10.88.9.1");
  EXPECT_EQ(lines[1], "PeerName: many.test");
  EXPECT_EQ(lines[2], "Other addr: fd88:9::1");
  EXPECT_EQ(lines[17], "Other addr: fd88:9::16");
  EXPECT_EQ(window->state().PeerOtherAddrs.size(), 16u);
}

TEST_F(AddressChoice, OtherAddressesShowTheirZone) {
  fp.addrInfoByName["link.test"] = fake::addrInfo("link.test", {"fd88:3::8", "fe80::8%2"});
  EXPECT_EQ(lookup("link.test"),
            "PeerIP addr: fd88:3::8\r\nPeerName: link.test\r\nOther addr: fe80::8%2");
}

// The address lookup that only adds other addresses fails or times out:
// the IPv4 answer stands, with no message.
TEST_F(AddressChoice, AFailedSearchForOtherAddressesLeavesTheIpv4Answer) {
  fp.answerAddrInfo = false;
  open();
  QTimer::singleShot(0, window.get(), [this] { get<QTimer>("Timer1")->start(1); });
  EXPECT_EQ(lookup("dual.test"), "PeerIP addr: 10.88.1.2\r\nPeerName: dual.test");
  EXPECT_EQ(fp.count("WSAAsyncGetAddrInfo"), 1);
  EXPECT_FALSE(get<QTimer>("Timer1")->isActive());
  // Given up, the request is withdrawn: its answer can reach no later lookup.
  EXPECT_EQ(fp.cancelled.size(), 1u);
  EXPECT_TRUE(fp.pendingAddrInfo().empty());

  fp.answerAddrInfo = true;
  fp.onAsyncAddrInfo = [this](const char*) {
    fp.lastError = platform::wsa::ENOBUFS_;
    return platform::HANDLE{0};
  };
  EXPECT_EQ(lookup("dual.test"), "PeerIP addr: 10.88.1.2\r\nPeerName: dual.test");
  // Without an IPv4 address, its message is the answer's.
  EXPECT_EQ(lookup("aaaa.test"),
            std::string(net::errorText(platform::wsa::ENOBUFS_)) + "\r\nNo host found.");
}

// The page that lists every address asks for the host record and for the
// addresses together, and shows the same answer whichever comes first.
TEST_F(AddressChoice, TheNameLookupAsksForBothAnswersAtOnce) {
  for (const bool addressesFirst : {false, true}) {
    SCOPED_TRACE(addressesFirst ? "addresses first" : "host record first");
    fp.answerLookups = false;
    fp.answerAddrInfo = false;
    open();
    bool bothOut = false;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
      const auto hostTasks = fp.pendingHostLookups();
      const auto addressTasks = fp.pendingAddrInfo();
      if (hostTasks.empty() && addressTasks.empty()) return;
      bothOut = bothOut || (hostTasks.size() == 1 && addressTasks.size() == 1);
      if (!addressTasks.empty() && (addressesFirst || hostTasks.empty()))
        fp.completeAddrInfo(addressTasks.front(), fp.addrInfoByName.at("dual.test"));
      else if (!hostTasks.empty())
        fp.completeHostLookup(hostTasks.front(), fp.hostsByName.at("dual.test"));
    });
    answer.start(1);
    EXPECT_EQ(lookup("dual.test"),
              "PeerIP addr: 10.88.1.2\r\nPeerName: dual.test\r\nOther addr: 10.88.1.3\r\n"
              "Other addr: fd88:3::2\r\nOther addr: fd88:3::4");
    EXPECT_TRUE(bothOut) << "one request waited for the other";
    window.reset();
  }
}

}  // namespace
