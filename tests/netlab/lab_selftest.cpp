// Checks of the lab itself: what every network test takes for granted.

#include <arpa/inet.h>
#include <netdb.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/netlab/lab.h"
#include "tests/support/scoped_locale.h"

namespace {

// A file that cannot be opened gives an empty string, which the exact comparison with the resolver
// settings then reports.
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
  // The exit status is ignored on purpose: ping reports failure when the time to live runs out,
  // which is the expected result for most callers. They judge by the text.
  netlab::runIn(client(), "ping -n -c 1 -W 2 -t " + std::to_string(ttl) + " " + target, out);
  return out;
}

// A colon occurs in each IPv6 address and in no dotted IPv4 one, so this also holds for addresses
// with a zone such as fe80::1%eth0.
bool isIpv6(const std::string& address) { return address.find(':') != std::string::npos; }

// What `ping` writes for one echo request from the client, either family;
// ttl 0 keeps the default.
std::string pingFromClient(const std::string& target, int ttl = 0, int waitSeconds = 1) {
  // The family is forced, so the wording of ping's answer is the one the callers look for.
  std::string command = std::string("ping ") + (isIpv6(target) ? "-6" : "-4") + " -n -c 1 -W " +
                        std::to_string(waitSeconds);
  if (ttl > 0) command += " -t " + std::to_string(ttl);
  std::string out;
  netlab::runIn(client(), command + " " + target, out);
  return out;
}

// The words `ping` puts after "From <router> icmp_seq=1 " when the time to
// live ran out.
std::string expiredText(const std::string& target) {
  return isIpv6(target) ? "Time exceeded: Hop limit" : "Time to live exceeded";
}

// Each router takes one off the time to live, so 1 to 3 expire at r1 to r3 in turn, and 4 is just
// enough to pass all three and arrive.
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
    // The sender's address is part of the match, so an expiry reported by the wrong router fails
    // too.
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
  // Forty probes 2 ms apart expire at the second router. If the kernel limited its ICMP errors,
  // grep would count fewer than 40.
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
      // The destination's default route makes any address look routable there, so this check would
      // fail without meaning a way out. The count of its links below covers it instead.
      if (ns == netlab::env("NETLAB_NS_DEST")) continue;  // its default is r3
      // Asking for the route is enough; no packet is sent. ip exits with a non-zero status when it
      // finds none.
      EXPECT_NE(0, netlab::runIn(ns, std::string("ip route get ") + outside + " >/dev/null 2>&1"))
          << ns << " has a route to " << outside;
    }
  }
  std::string links;
  // Counts the interfaces other than loopback. Exactly one means that the destination is joined to
  // the line and to nothing else.
  netlab::runIn(netlab::env("NETLAB_NS_DEST"), "ip -o link show | grep -vc ': lo:'", links);
  EXPECT_EQ("1\n", links);
  // Compared whole, so no second name server can slip in. The 30 s time-out also matters to the
  // silent zone's test, whose 3 s limit must run out first.
  EXPECT_EQ("nameserver " + netlab::env("NETLAB_DNS_IP") + "\noptions timeout:30 attempts:2\n",
            fileText("/etc/resolv.conf"));
  // If the hosts file knew the name, the name tests would pass without asking the lab's DNS
  // server.
  EXPECT_EQ(std::string::npos, fileText("/etc/hosts").find(netlab::env("NETLAB_DEST_NAME")));
}

// Holds names of lab variables and not their values, which are looked up while the test runs.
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
    // The result lives in static storage that the next lookup overwrites, so each one is checked
    // before the loop goes on. Only IPv4 addresses come back.
    hostent* host = gethostbyname(name.c_str());
    if (c.officialName == nullptr) {
      EXPECT_EQ(nullptr, host) << name;
      continue;
    }
    ASSERT_NE(nullptr, host) << name;
    EXPECT_STREQ(c.officialName, host->h_name) << name;
    // The alias list ends with a null pointer, so a name without aliases has null as its first
    // entry and is compared as "".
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
    // Takes the address in network byte order, as inet_pton has written it, and not as text.
    hostent* host = gethostbyaddr(&address, sizeof address, AF_INET);
    ASSERT_NE(nullptr, host) << c.address;
    EXPECT_STREQ(c.name, host->h_name);
  }
  in_addr unknown{};
  inet_pton(AF_INET, "10.213.99.99", &unknown);
  // An address without a reverse name must give no host, so the server does not make up names for
  // addresses it does not know.
  EXPECT_EQ(nullptr, gethostbyaddr(&unknown, sizeof unknown, AF_INET));
}

TEST(NetLabDns, TheSilentZoneNeverAnswersWhileUnknownNamesFailAtOnce) {
  NETLAB_REQUIRE_LAB();
  // `timeout` ends getent with 124 when no answer came.
  EXPECT_EQ(124, netlab::runIn(client(),
                               "timeout 3 getent ahostsv4 " + netlab::env("NETLAB_NAME_SILENT")));
  // getent exits with 2 when the name does not exist. Getting 2 and not 124 shows that the refusal
  // came within the 3 s.
  EXPECT_EQ(2, netlab::runIn(client(),
                             "timeout 3 getent ahostsv4 " + netlab::env("NETLAB_NAME_UNKNOWN")));
}

TEST(NetLabHelpers, RunInGivesStatusAndOutputOfTheNamespace) {
  NETLAB_REQUIRE_LAB();
  std::string out;
  EXPECT_EQ(0, netlab::runIn(netlab::env("NETLAB_NS_DEST"), "ip -br -4 addr show eth0", out));
  EXPECT_NE(out.find(netlab::env("NETLAB_DEST_IP")), std::string::npos) << out;
  EXPECT_EQ(3, netlab::runIn(netlab::env("NETLAB_NS_R2"), "exit 3"));
  // The shell kills itself, so the status is 128 plus the signal, 137, and not an ordinary exit
  // code.
  EXPECT_EQ(128 + 9, netlab::runIn(client(), "kill -9 $$"));
}

TEST(NetLabHelpers, ProcessEndsItsWholeGroupAndIsReaped) {
  NETLAB_REQUIRE_LAB();
  const std::string dest = netlab::env("NETLAB_NS_DEST");
  // Lists the processes of the namespace by command line. The anchor ^ keeps out the shell, whose
  // own command line contains "sleep 97" as well, and xargs -r runs nothing when the list is
  // empty.
  const std::string countSleepers =
      "ip netns pids " + dest + " | xargs -r ps -o cmd= -p | grep -c '^sleep 97'";
  {
    // The shell ignores TERM, so ending it takes the KILL after 2 s.
    auto shell = netlab::startIn(dest, {"sh", "-c", "trap '' TERM; sleep 97 & sleep 97 & wait"});
    ASSERT_TRUE(shell.started());
    // Waits for both children to exist. Ending the shell earlier could let the count below be 0
    // because they had not started yet. The -x makes the count match as a whole line.
    EXPECT_TRUE(netlab::waitUntil(client(), countSleepers + " | grep -qx 2"));
    EXPECT_TRUE(shell.running());
  }
  std::string out;
  // The block's end ran the destructor. The sleepers inherit the ignored TERM from the shell, so
  // they go only if the KILL reaches the whole group and not just its leader.
  netlab::runIn(client(), countSleepers, out);
  EXPECT_EQ("0\n", out);

  auto quick = netlab::startIn(dest, {"sh", "-c", "exit 5"});
  // The status is kept after the process has been reaped, and running() must then be false.
  EXPECT_EQ(5, quick.wait(std::chrono::seconds(10)));
  EXPECT_FALSE(quick.running());
}

}  // namespace

namespace {

TEST(NetLabLine, EachRouterInTurnAnswersOverIpv6AndTheFourthHopIsTheDestination) {
  NETLAB_REQUIRE_LAB();
  const std::string dest = netlab::env("NETLAB_DEST_IP6");
  const char* routers[] = {"NETLAB_R1_IP6", "NETLAB_R2_IP6", "NETLAB_R3_IP6"};
  for (int ttl = 1; ttl <= 3; ++ttl) {
    // The time to live counts from 1 and the array from 0.
    const std::string from = netlab::env(routers[ttl - 1]);
    std::string out = pingFromClient(dest, ttl, 2);
    EXPECT_NE(out.find("From " + from + " icmp_seq=1 Time exceeded: Hop limit"), std::string::npos)
        << "hop limit " << ttl << ":\n"
        << out;
  }
  std::string out = pingFromClient(dest, 4, 2);
  EXPECT_NE(out.find("bytes from " + dest + ":"), std::string::npos) << out;
}

TEST(NetLabLine, RoutersAnswerEveryProbeOfAnIpv6Burst) {
  NETLAB_REQUIRE_LAB();
  // A hundred at once is past the kernel's burst of fifty ICMPv6 errors,
  // which the routers must not apply. (IPv4 has its own check above; a
  // hundred IPv4 reports at once overflow the client's raw socket.)
  std::string out;
  // The option -l 100 sends all the probes without waiting for answers, unlike the spaced IPv4
  // burst. With a hop limit of 2, each should come back as an error from the second router.
  netlab::runIn(client(),
                "ping -6 -n -l 100 -c 100 -W 2 -t 2 " + netlab::env("NETLAB_DEST_IP6") +
                    " | grep -c 'Time exceeded: Hop limit'",
                out);
  EXPECT_EQ("100\n", out);
}

TEST(NetLabIsolation, NoRouterHasAnIpv6WayOut) {
  NETLAB_REQUIRE_LAB();
  // The destination is left out here for the same reason as in the IPv4 check: this asks only
  // about the routers.
  for (const char* ns : {"NETLAB_NS_R1", "NETLAB_NS_R2", "NETLAB_NS_R3"})
    EXPECT_NE(0, netlab::runIn(netlab::env(ns), "ip -6 route get 2001:db8::2 >/dev/null 2>&1"))
        << ns << " has an IPv6 route out of the lab";
}

// Each address of the lab's hosts, pinged once from the client: who answers
// and with what.
TEST(NetLabHosts, EachAddressAnswersAsDesignedInBothFamilies) {
  NETLAB_REQUIRE_LAB();
  // Nothing and Unreachable both mean that no reply comes, but in the second case a router says
  // so, and the test tells them apart.
  enum class Answer { Echo, Nothing, Expired, Unreachable };
  // A ttl of 0 leaves ping's default, which is enough to reach the address. With 3 the probe ends
  // at the last router before it.
  const struct {
    const char* variable;
    int ttl;
    Answer answer;
    const char* from;  // the router that answers, or nullptr
  } cases[] = {
      {"NETLAB_DEST_IP6", 0, Answer::Echo, nullptr},
      {"NETLAB_DNS_IP6", 0, Answer::Echo, nullptr},
      {"NETLAB_DEST2_IP", 0, Answer::Echo, nullptr},
      {"NETLAB_DEST2_IP6", 0, Answer::Echo, nullptr},
      {"NETLAB_NOPTR_IP", 0, Answer::Echo, nullptr},
      {"NETLAB_NOPTR_IP6", 0, Answer::Echo, nullptr},
      {"NETLAB_SILENT_DEST_IP", 0, Answer::Nothing, nullptr},
      {"NETLAB_SILENT_DEST_IP6", 0, Answer::Nothing, nullptr},
      // The routers on the way to the silent address still answer.
      {"NETLAB_SILENT_DEST_IP", 3, Answer::Expired, "NETLAB_R3_IP"},
      {"NETLAB_SILENT_DEST_IP6", 3, Answer::Expired, "NETLAB_R3_IP6"},
      {"NETLAB_UNREACH_IP", 0, Answer::Unreachable, "NETLAB_R3_IP"},
      {"NETLAB_UNREACH_IP6", 0, Answer::Unreachable, "NETLAB_R3_IP6"},
  };
  for (const auto& c : cases) {
    const std::string target = netlab::env(c.variable);
    SCOPED_TRACE(std::string(c.variable) + " " + target + " ttl " + std::to_string(c.ttl));
    const std::string out = pingFromClient(target, c.ttl);
    // Stays empty for the cases without a router, whose branches below do not use it.
    const std::string from = c.from ? "From " + netlab::env(c.from) + " icmp_seq=1 " : "";
    switch (c.answer) {
      case Answer::Echo:
        EXPECT_NE(out.find("bytes from " + target + ": icmp_seq=1"), std::string::npos) << out;
        break;
      case Answer::Nothing:
        // One probe is sent and nothing comes back. The second check also rules out an error from
        // a router, which would be a refusal and not silence.
        EXPECT_NE(out.find("1 packets transmitted, 0 received, 100% packet loss"),
                  std::string::npos)
            << out;
        EXPECT_EQ(out.find("From "), std::string::npos) << out;
        break;
      case Answer::Expired:
        EXPECT_NE(out.find(from + expiredText(target)), std::string::npos) << out;
        break;
      case Answer::Unreachable:
        // The two families word the same refusal differently, and the sender must be the last
        // router.
        EXPECT_NE(out.find(from + (isIpv6(target) ? "Destination unreachable: Address unreachable"
                                                  : "Destination Host Unreachable")),
                  std::string::npos)
            << out;
        break;
    }
  }
}

TEST(NetLabHosts, TheClientReachesItsRouterByItsLinkLocalAddressAndZone) {
  NETLAB_REQUIRE_LAB();
  // A link-local address is unique only on its link, so the interface has to be named after the
  // percent sign for the kernel to know where to send.
  const std::string target =
      netlab::env("NETLAB_R1_LINKLOCAL") + "%" + netlab::env("NETLAB_CLIENT_IF");
  // With position 0, rfind tests for a prefix. It guards against a variable that holds an ordinary
  // address, with which the ping would prove nothing about zones.
  ASSERT_EQ(0u, target.rfind("fe80:", 0)) << target;
  const std::string out = pingFromClient(target);
  EXPECT_NE(out.find("bytes from " + target + ": icmp_seq=1"), std::string::npos) << out;
}

TEST(NetLabHosts, ATraceToTheUnreachableAddressEndsAtTheLastRouter) {
  NETLAB_REQUIRE_LAB();
  // The suffix picks the IPv6 variant of each variable, as in NETLAB_R3_IP and NETLAB_R3_IP6.
  for (const char* family : {"", "6"}) {
    const std::string target = netlab::env((std::string("NETLAB_UNREACH_IP") + family).c_str());
    const std::string r3 = netlab::env((std::string("NETLAB_R3_IP") + family).c_str());
    std::string out;
    // One probe per hop keeps each hop to a single short line, and only the last line is kept. A
    // trace that ran on past hop 4 would end with another number and fail.
    netlab::runIn(client(),
                  std::string("traceroute -") + (*family ? "6" : "4") + " -n -q 1 -w 2 -m 8 " +
                      target + " | tail -n 1",
                  out);
    // Hop four reaches the last router's link to the destination, where the
    // address is turned away.
    EXPECT_EQ(0u, out.find(" 4  " + r3 + "  ")) << out;
    // traceroute marks a host reported unreachable with !H. Without it the line would only say
    // that r3 answered.
    EXPECT_NE(out.find(" !H"), std::string::npos) << out;
  }
}

// The addresses getaddrinfo gives for `name` in one family, and its result.
int addressesOf(const std::string& name, int family, std::set<std::string>& addresses,
                int flags = 0) {
  // Cleared first, so a failed lookup leaves an empty set and not the addresses of the call
  // before.
  addresses.clear();
  addrinfo hints{};
  hints.ai_family = family;
  // Naming one socket type keeps getaddrinfo from listing each address once per type.
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_flags = flags;
  addrinfo* list = nullptr;
  const int result = getaddrinfo(name.c_str(), nullptr, &hints, &list);
  for (addrinfo* a = list; a != nullptr; a = a->ai_next) {
    char text[INET6_ADDRSTRLEN] = "";
    // Writes the address as digits without a reverse lookup, so a name never ends up in the set.
    getnameinfo(a->ai_addr, a->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST);
    addresses.insert(text);
  }
  // The list stays null when the lookup fails, and it is freed only when there is one.
  if (list != nullptr) freeaddrinfo(list);
  return result;
}

// A set, because the order in which a server gives several addresses is not fixed.
std::set<std::string> envSet(std::initializer_list<const char*> variables) {
  std::set<std::string> values;
  for (const char* v : variables) values.insert(netlab::env(v));
  return values;
}

TEST(NetLabDns, EachNameHasItsAddressesInEachFamily) {
  NETLAB_REQUIRE_LAB();
  const struct {
    std::string name;
    std::set<std::string> ipv4, ipv6;
  } cases[] = {
      {netlab::env("NETLAB_DEST_NAME"), envSet({"NETLAB_DEST_IP"}), envSet({"NETLAB_DEST_IP6"})},
      {netlab::env("NETLAB_CLIENT_NAME"), envSet({"NETLAB_CLIENT_IP"}),
       envSet({"NETLAB_CLIENT_IP6"})},
      {"dns.netlab.test", envSet({"NETLAB_DNS_IP"}), envSet({"NETLAB_DNS_IP6"})},
      {"r2.netlab.test", envSet({"NETLAB_R2_IP"}), envSet({"NETLAB_R2_IP6"})},
      {netlab::env("NETLAB_NAME_CNAME4"), envSet({"NETLAB_DEST_IP"}), envSet({"NETLAB_DEST_IP6"})},
      {netlab::env("NETLAB_NAME_ONECHAR"), envSet({"NETLAB_DEST_IP"}), envSet({"NETLAB_DEST_IP6"})},
      {netlab::env("NETLAB_NAME_V6ONLY"), {}, envSet({"NETLAB_DEST_IP6"})},
      {netlab::env("NETLAB_NAME_DUAL"), envSet({"NETLAB_DEST_IP", "NETLAB_DEST2_IP"}),
       envSet({"NETLAB_DEST_IP6", "NETLAB_DEST2_IP6"})},
      {netlab::env("NETLAB_DEST2_NAME"), envSet({"NETLAB_DEST2_IP"}), envSet({"NETLAB_DEST2_IP6"})},
      {netlab::env("NETLAB_NAME_DIGITS"), envSet({"NETLAB_DEST_IP"}), {}},
      {netlab::env("NETLAB_NAME_IDN_ACE"), envSet({"NETLAB_DEST_IP"}), envSet({"NETLAB_DEST_IP6"})},
      {netlab::env("NETLAB_NAME_NOPTR"), envSet({"NETLAB_NOPTR_IP"}), envSet({"NETLAB_NOPTR_IP6"})},
      {netlab::env("NETLAB_SILENT_DEST_NAME"), envSet({"NETLAB_SILENT_DEST_IP"}),
       envSet({"NETLAB_SILENT_DEST_IP6"})},
      {netlab::env("NETLAB_UNREACH_NAME"), envSet({"NETLAB_UNREACH_IP"}),
       envSet({"NETLAB_UNREACH_IP6"})},
  };
  for (const auto& c : cases) {
    for (const int family : {AF_INET, AF_INET6}) {
      SCOPED_TRACE(c.name + (family == AF_INET ? " IPv4" : " IPv6"));
      // An empty set in the table means that the name exists but has no address in this family.
      const auto& want = family == AF_INET ? c.ipv4 : c.ipv6;
      std::set<std::string> got;
      // For such a name the result is EAI_NODATA, as for the IPv6-only name asked for IPv4. The
      // lookup of the unknown name after the loop gives EAI_NONAME.
      const int result = addressesOf(c.name, family, got);
      EXPECT_EQ(want, got);
      // A name that has addresses of the other family only is there, with
      // no data of this one: not an unknown name.
      EXPECT_EQ(want.empty() ? EAI_NODATA : 0, result) << gai_strerror(result);
    }
  }
  std::set<std::string> got;
  EXPECT_EQ(EAI_NONAME, addressesOf(netlab::env("NETLAB_NAME_UNKNOWN"), AF_UNSPEC, got));
}

TEST(NetLabDns, TheUnicodeNameIsFoundByItsIdnaForm) {
  NETLAB_REQUIRE_LAB();
  const std::string unicode = netlab::env("NETLAB_NAME_IDN");
  // The test writes out the encoded form further down, so it holds only for this exact name.
  ASSERT_EQ("bücher.netlab.test", unicode);
  std::set<std::string> got;
  {
    // AI_IDN decodes the name by the locale's character set; the POSIX
    // locale, where no LANG is set, refuses the "ü".
    const support::ThreadLocale utf8("C.UTF-8");
    ASSERT_TRUE(utf8.inForce()) << "no C.UTF-8 locale on this system";
    // AI_IDN makes getaddrinfo turn the name into its ASCII form before asking. The locale is
    // needed just for this call and ends with the block.
    const int result = addressesOf(unicode, AF_INET, got, AI_IDN);
    EXPECT_EQ(0, result) << gai_strerror(result);
  }
  EXPECT_EQ(envSet({"NETLAB_DEST_IP"}), got);
  // The server holds the ASCII form only, as DNS does.
  std::string log;
  // The query log shows what went over the wire. The brackets are escaped so that grep takes
  // query[A] literally, and the shell expands the log's path from the environment.
  netlab::runIn(client(), "grep -c 'query\\[A\\] xn--bcher-kva.netlab.test' \"$NETLAB_DNS_LOG\"",
                log);
  EXPECT_NE("0\n", log);
  EXPECT_EQ("xn--bcher-kva.netlab.test", netlab::env("NETLAB_NAME_IDN_ACE"));
}

TEST(NetLabDns, ReverseNamesInBothFamiliesAndAddressesWithout) {
  NETLAB_REQUIRE_LAB();
  const struct {
    std::string address;
    const char* name;  // nullptr: no reverse name
  } cases[] = {
      {netlab::env("NETLAB_DEST_IP6"), "dest.netlab.test"},
      {netlab::env("NETLAB_CLIENT_IP6"), "client.netlab.test"},
      {netlab::env("NETLAB_DNS_IP6"), "dns.netlab.test"},
      {netlab::env("NETLAB_R1_IP6"), "r1.netlab.test"},
      {netlab::env("NETLAB_R2_IP6"), "r2.netlab.test"},
      {netlab::env("NETLAB_R3_IP6"), "r3.netlab.test"},
      // A router's far side has its name too.
      {"fd13:2::1", "r1.netlab.test"},
      {"fd13:4::1", "r3.netlab.test"},
      {netlab::env("NETLAB_DEST2_IP"), "dest2.netlab.test"},
      {netlab::env("NETLAB_DEST2_IP6"), "dest2.netlab.test"},
      {netlab::env("NETLAB_SILENT_DEST_IP"), "quiet.netlab.test"},
      {netlab::env("NETLAB_SILENT_DEST_IP6"), "quiet.netlab.test"},
      {netlab::env("NETLAB_UNREACH_IP"), "unreach.netlab.test"},
      {netlab::env("NETLAB_UNREACH_IP6"), "unreach.netlab.test"},
      {netlab::env("NETLAB_NOPTR_IP"), nullptr},
      {netlab::env("NETLAB_NOPTR_IP6"), nullptr},
      {"fd13:99::99", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    // Large enough for either family. The size passed on must be that of the actual address type
    // and not of this storage.
    sockaddr_storage storage{};
    socklen_t size = 0;
    if (isIpv6(c.address)) {
      auto* a = reinterpret_cast<sockaddr_in6*>(&storage);
      a->sin6_family = AF_INET6;
      ASSERT_EQ(1, inet_pton(AF_INET6, c.address.c_str(), &a->sin6_addr));
      size = sizeof *a;
    } else {
      auto* a = reinterpret_cast<sockaddr_in*>(&storage);
      a->sin_family = AF_INET;
      ASSERT_EQ(1, inet_pton(AF_INET, c.address.c_str(), &a->sin_addr));
      size = sizeof *a;
    }
    char host[NI_MAXHOST] = "";
    // NI_NAMEREQD turns a missing name into an error. Without it getnameinfo would succeed and
    // give the address as digits, and the cases without a name could not be told apart.
    const int result = getnameinfo(reinterpret_cast<sockaddr*>(&storage), size, host, sizeof host,
                                   nullptr, 0, NI_NAMEREQD);
    if (c.name == nullptr) {
      EXPECT_EQ(EAI_NONAME, result) << host;
    } else {
      EXPECT_EQ(0, result) << gai_strerror(result);
      EXPECT_STREQ(c.name, host);
    }
  }
}

// Sends `count` echo requests quickly and gives how many came back as
// replies and as errors, from `ping`'s summary line.
struct Tally {
  // Stays -1 when ping gave no summary line, so a ping that failed to run is not taken for one
  // that lost everything.
  int replies = -1;
  // ping leaves the errors out of its summary when there are none, so 0 is the right default.
  int errors = 0;
};
Tally pingBurst(const std::string& target, int count, int ttl) {
  std::string out;
  netlab::runIn(client(),
                std::string("ping ") + (isIpv6(target) ? "-6" : "-4") + " -n -q -c " +
                    std::to_string(count) + " -i 0.002 -W 1 -t " + std::to_string(ttl) + " " +
                    target + " | grep 'packets transmitted'",
                out);
  Tally t;
  const auto received = out.find(" received");
  if (received == std::string::npos) return t;
  // Steps back from " received" to the space before the number. In "300 packets transmitted, 285
  // received, 5% packet loss" atoi starts at 285 and stops at the next space.
  t.replies = std::atoi(out.c_str() + out.rfind(' ', received - 1) + 1);
  // Errors appear as "+50 errors", the only plus sign in the line.
  const auto plus = out.find('+');
  if (plus != std::string::npos) t.errors = std::atoi(out.c_str() + plus + 1);
  return t;
}

// Run with --loss: the router named there drops its share of what it sends
// on towards the destination, and nothing else.
TEST(NetLabLoss, TheLossyRouterDropsAboutItsShareOfWhatGoesOnInBothFamilies) {
  NETLAB_REQUIRE_LAB();
  const std::string loss = netlab::env("NETLAB_LOSS");
  // Must hold before the percentage is read: without a colon, npos + 1 wraps to 0 and the router's
  // number would be read as the share.
  ASSERT_NE(std::string::npos, loss.find(':')) << loss;
  // atoi stops at the colon, so "2:10" gives router 2 here and 10 percent below.
  const int router = std::atoi(loss.c_str());
  const int percent = std::atoi(loss.c_str() + loss.find(':') + 1);
  ASSERT_TRUE(router >= 1 && router <= 3 && percent > 0 && percent < 100) << loss;
  const int count = 300;
  for (const char* variable : {"NETLAB_DEST_IP", "NETLAB_DEST_IP6"}) {
    const std::string dest = netlab::env(variable);
    SCOPED_TRACE(dest);
    // The lossy router itself answers every probe that expires there.
    const Tally before = pingBurst(dest, 50, router);
    // A time to live equal to the router's number ends the probes at that router. They are never
    // sent on, so the loss must not touch them and all 50 errors come back.
    EXPECT_EQ(50, before.errors);
    // Beyond it, the share lost stays within about five standard deviations
    // of the share asked.
    const Tally beyond = pingBurst(dest, count, 64);
    // Catches the -1 of a missing summary, which the formula below would turn into more than 100%
    // lost.
    ASSERT_GE(beyond.replies, 0);
    // With 240 of 300 answered this is 20.0. For a share of 20 the limits are 10 and 30, both
    // excluded, so 31 to 89 lost probes pass.
    const double lost = 100.0 * (count - beyond.replies) / count;
    EXPECT_GT(lost, percent * 0.5) << beyond.replies << " of " << count << " answered";
    EXPECT_LT(lost, percent * 1.5) << beyond.replies << " of " << count << " answered";
  }
}

// Run with --silent-router 2: that router keeps quiet, the others answer;
// silenceRouter() makes another one quiet the same way.
TEST(NetLabSilentRouter, OnlyTheSilencedRoutersKeepQuietInBothFamilies) {
  NETLAB_REQUIRE_LAB();
  // The test expects router 2 alone to be silent at the start. With another set the first check
  // would blame the wrong router.
  ASSERT_EQ("2", netlab::env("NETLAB_SILENT_ROUTERS"));
  // Element 0 stands for router 1. Both families are checked on each call, since silence in only
  // one of them would be a mistake.
  const auto check = [](const std::vector<bool>& silent) {
    for (const char* family : {"", "6"}) {
      const std::string dest = netlab::env((std::string("NETLAB_DEST_IP") + family).c_str());
      for (int ttl = 1; ttl <= 3; ++ttl) {
        const std::string router =
            netlab::env(("NETLAB_R" + std::to_string(ttl) + "_IP" + family).c_str());
        const std::string out = pingFromClient(dest, ttl);
        // Carries ping's whole output, so the bare position checks below still explain themselves
        // when they fail.
        SCOPED_TRACE(dest + " ttl " + std::to_string(ttl) + ":\n" + out);
        if (silent[static_cast<size_t>(ttl - 1)])
          EXPECT_EQ(out.find("From "), std::string::npos);
        else
          EXPECT_NE(out.find("From " + router + " icmp_seq=1 " + expiredText(dest)),
                    std::string::npos);
      }
      // A silent router must go on forwarding: the destination, one hop past the last router,
      // still has to answer.
      EXPECT_NE(pingFromClient(dest, 4).find("bytes from " + dest), std::string::npos);
    }
  };
  // Checks the state the runner set up first. The second call then shows that silencing router 3
  // adds to it and leaves router 2 quiet.
  check({false, true, false});
  netlab::silenceRouter(3);
  check({false, true, true});
}

TEST(NetLabHelpers, SilenceDestinationHoldsForBothFamilies) {
  NETLAB_REQUIRE_LAB();
  netlab::silenceDestination();
  for (const char* variable : {"NETLAB_DEST_IP", "NETLAB_DEST_IP6"}) {
    const std::string dest = netlab::env(variable);
    // Only one request is sent, so "0 received" means that it went unanswered.
    EXPECT_NE(pingFromClient(dest).find("0 received"), std::string::npos) << dest;
    // Still there: the last router sends probes on to it.
    EXPECT_NE(pingFromClient(dest, 3).find(expiredText(dest)), std::string::npos) << dest;
  }
}

TEST(NetLabHelpers, TheFingerServerAnswersInBothFamilies) {
  NETLAB_REQUIRE_LAB();
  // Must outlive the loop, because its destructor ends the server.
  auto server = netlab::startFingerd();
  ASSERT_TRUE(server.started());
  // The third address also belongs to the destination and shows that the server listens beyond the
  // main ones.
  for (const char* variable : {"NETLAB_DEST_IP", "NETLAB_DEST_IP6", "NETLAB_NOPTR_IP6"}) {
    const std::string address = netlab::env(variable);
    std::string out;
    // Only bash understands /dev/tcp, and runIn uses sh, hence the inner shell. The doubled
    // backslashes leave \r\n for printf to turn into the line end that finger expects. cat reads
    // until the server closes, for at most 10 s.
    netlab::runIn(client(),
                  "bash -c 'exec 3<>/dev/tcp/" + address +
                      "/79 && printf \"root\\r\\n\" >&3 && timeout 10 cat <&3'",
                  out);
    EXPECT_NE(out.find("Login: root"), std::string::npos) << address << ":\n" << out;
  }
}

}  // namespace
