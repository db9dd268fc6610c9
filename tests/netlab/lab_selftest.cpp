// Checks of the lab itself: what every network test takes for granted.

#include <arpa/inet.h>
#include <netdb.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/netlab/lab.h"

namespace {

std::string fileText(const char* path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string client() { return netlab::env("NETLAB_NS_CLIENT"); }

// One echo request with the given time to live from the client.
std::string pingOnce(int ttl, const std::string& target) {
  std::string out;
  netlab::runIn(client(), "ping -n -c 1 -W 2 -t " + std::to_string(ttl) + " " + target, out);
  return out;
}

TEST(NetLabLine, EachRouterInTurnAnswersAndTheFourthHopIsTheDestination) {
  NETLAB_REQUIRE_LAB();
  const std::string dest = netlab::env("NETLAB_DEST_IP");
  const struct {
    int ttl;
    std::string from;
  } hops[] = {{1, netlab::env("NETLAB_R1_IP")},
              {2, netlab::env("NETLAB_R2_IP")},
              {3, netlab::env("NETLAB_R3_IP")}};
  for (const auto& hop : hops) {
    std::string out = pingOnce(hop.ttl, dest);
    EXPECT_NE(out.find("From " + hop.from + " icmp_seq=1 Time to live exceeded"), std::string::npos)
        << "ttl " << hop.ttl << ":\n"
        << out;
  }
  std::string out = pingOnce(4, dest);
  EXPECT_NE(out.find("bytes from " + dest + ":"), std::string::npos) << out;
}

TEST(NetLabLine, RoutersAnswerEveryProbeOfAQuickBurst) {
  NETLAB_REQUIRE_LAB();
  std::string out;
  netlab::runIn(client(),
                "ping -n -c 40 -i 0.002 -W 2 -t 2 " + netlab::env("NETLAB_DEST_IP") +
                    " | grep -c 'Time to live exceeded'",
                out);
  EXPECT_EQ("40\n", out);
}

TEST(NetLabIsolation, NoNamespaceHasAWayOut) {
  NETLAB_REQUIRE_LAB();
  // The machine's resolver and its own address are unreachable from every
  // hop: routers have no default route, and the client's ends at r1.
  const std::vector<std::string> spaces = {netlab::env("NETLAB_NS_R1"), netlab::env("NETLAB_NS_R2"),
                                           netlab::env("NETLAB_NS_R3"),
                                           netlab::env("NETLAB_NS_DEST")};
  for (const auto& ns : spaces) {
    for (const char* outside : {"10.255.255.53", "192.0.2.2"}) {
      if (ns == netlab::env("NETLAB_NS_DEST")) continue;  // its default is r3
      EXPECT_NE(0, netlab::runIn(ns, std::string("ip route get ") + outside + " >/dev/null 2>&1"))
          << ns << " has a route to " << outside;
    }
  }
  std::string links;
  netlab::runIn(netlab::env("NETLAB_NS_DEST"), "ip -o link show | grep -vc ': lo:'", links);
  EXPECT_EQ("1\n", links);
  EXPECT_EQ("nameserver " + netlab::env("NETLAB_DNS_IP") + "\noptions timeout:30 attempts:2\n",
            fileText("/etc/resolv.conf"));
  EXPECT_EQ(std::string::npos, fileText("/etc/hosts").find(netlab::env("NETLAB_DEST_NAME")));
}

struct ForwardCase {
  const char* variable;
  const char* officialName;  // nullptr: no host
  const char* firstAlias;    // "" when none
  const char* addressVariable;
};

TEST(NetLabDns, ForwardNamesAndTheirAliases) {
  NETLAB_REQUIRE_LAB();
  const ForwardCase cases[] = {
      {"NETLAB_DEST_NAME", "dest.netlab.test", "", "NETLAB_DEST_IP"},
      {"NETLAB_CLIENT_NAME", "client.netlab.test", "", "NETLAB_CLIENT_IP"},
      {"NETLAB_NAME_CNAME4", "dest.netlab.test", "www4", "NETLAB_DEST_IP"},
      {"NETLAB_NAME_CNAME3", "dest.netlab.test", "ww3", "NETLAB_DEST_IP"},
      {"NETLAB_NAME_ONECHAR", "h", "", "NETLAB_DEST_IP"},
      {"NETLAB_NAME_NOALIAS", "dest.netlab.test", "", "NETLAB_DEST_IP"},
      {"NETLAB_NAME_UNKNOWN", nullptr, "", nullptr},
  };
  for (const auto& c : cases) {
    std::string name = netlab::env(c.variable);
    hostent* host = gethostbyname(name.c_str());
    if (c.officialName == nullptr) {
      EXPECT_EQ(nullptr, host) << name;
      continue;
    }
    ASSERT_NE(nullptr, host) << name;
    EXPECT_STREQ(c.officialName, host->h_name) << name;
    EXPECT_STREQ(c.firstAlias, host->h_aliases[0] ? host->h_aliases[0] : "") << name;
    EXPECT_STREQ(netlab::env(c.addressVariable).c_str(),
                 inet_ntoa(*reinterpret_cast<in_addr*>(host->h_addr_list[0])))
        << name;
  }
}

TEST(NetLabDns, EveryLabAddressHasItsReverseName) {
  NETLAB_REQUIRE_LAB();
  const struct {
    const char* address;
    const char* name;
  } cases[] = {
      {"NETLAB_DEST_IP", "dest.netlab.test"}, {"NETLAB_CLIENT_IP", "client.netlab.test"},
      {"NETLAB_R1_IP", "r1.netlab.test"},     {"NETLAB_R2_IP", "r2.netlab.test"},
      {"NETLAB_R3_IP", "r3.netlab.test"},     {"NETLAB_DNS_IP", "dns.netlab.test"},
  };
  for (const auto& c : cases) {
    in_addr address{};
    ASSERT_EQ(1, inet_pton(AF_INET, netlab::env(c.address).c_str(), &address));
    hostent* host = gethostbyaddr(&address, sizeof address, AF_INET);
    ASSERT_NE(nullptr, host) << c.address;
    EXPECT_STREQ(c.name, host->h_name);
  }
  in_addr unknown{};
  inet_pton(AF_INET, "10.213.99.99", &unknown);
  EXPECT_EQ(nullptr, gethostbyaddr(&unknown, sizeof unknown, AF_INET));
}

TEST(NetLabDns, TheSilentZoneNeverAnswersWhileUnknownNamesFailAtOnce) {
  NETLAB_REQUIRE_LAB();
  // `timeout` ends getent with 124 when no answer came.
  EXPECT_EQ(124, netlab::runIn(client(),
                               "timeout 3 getent ahostsv4 " + netlab::env("NETLAB_NAME_SILENT")));
  EXPECT_EQ(2, netlab::runIn(client(),
                             "timeout 3 getent ahostsv4 " + netlab::env("NETLAB_NAME_UNKNOWN")));
}

TEST(NetLabHelpers, RunInGivesStatusAndOutputOfTheNamespace) {
  NETLAB_REQUIRE_LAB();
  std::string out;
  EXPECT_EQ(0, netlab::runIn(netlab::env("NETLAB_NS_DEST"), "ip -br -4 addr show eth0", out));
  EXPECT_NE(out.find(netlab::env("NETLAB_DEST_IP")), std::string::npos) << out;
  EXPECT_EQ(3, netlab::runIn(netlab::env("NETLAB_NS_R2"), "exit 3"));
  EXPECT_EQ(128 + 9, netlab::runIn(client(), "kill -9 $$"));
}

TEST(NetLabHelpers, ProcessEndsItsWholeGroupAndIsReaped) {
  NETLAB_REQUIRE_LAB();
  const std::string dest = netlab::env("NETLAB_NS_DEST");
  const std::string countSleepers =
      "ip netns pids " + dest + " | xargs -r ps -o cmd= -p | grep -c '^sleep 97'";
  {
    // The shell ignores TERM, so ending it takes the KILL after 2 s.
    auto shell = netlab::startIn(dest, {"sh", "-c", "trap '' TERM; sleep 97 & sleep 97 & wait"});
    ASSERT_TRUE(shell.started());
    EXPECT_TRUE(netlab::waitUntil(client(), countSleepers + " | grep -qx 2"));
    EXPECT_TRUE(shell.running());
  }
  std::string out;
  netlab::runIn(client(), countSleepers, out);
  EXPECT_EQ("0\n", out);

  auto quick = netlab::startIn(dest, {"sh", "-c", "exit 5"});
  EXPECT_EQ(5, quick.wait(std::chrono::seconds(10)));
  EXPECT_FALSE(quick.running());
}

}  // namespace
