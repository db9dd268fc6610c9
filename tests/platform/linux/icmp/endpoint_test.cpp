// The unprivileged and the helper endpoint kinds, for real, on loopback in
// a network namespace of the test's own (which needs root to make; the
// kinds themselves need no capability and the helper drops its own).
#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/linux/icmp/icmp_dgram_endpoint.h"
#include "platform/linux/icmp/icmp_helper_endpoint.h"
#include "platform/wire/icmp_parse.h"
#include "tests/support/privilege.h"

namespace {

using namespace platform;
using Bytes = std::vector<uint8_t>;

// Routed over loopback: nothing goes out to the first; the second answers
// echo requests with host-unreachable reports.
constexpr const char* kSilentHost = "10.99.1.2";
// Unlike the silent host, this address is also assigned to lo, so that requests to it are
// delivered locally and reach the input hook, where the reject rule answers them.
constexpr const char* kRejectingHost = "10.99.1.3";

// The result is in network byte order, as the address bytes lie in an IP header, so it compares
// directly with what sourceOf() copies out.
uint32_t addr(const char* dotted) { return inet_addr(dotted); }

// Builds 8 bytes of header and 14 of data, which is why sends return 22 and replies measure 42
// with their IP header. For id 0x4242 and sequence 9, bytes 4 to 7 are 42 42 00 09; the data runs
// from 25 at byte 8 to 64 at byte 21.
Bytes echoRequest(uint16_t id, uint16_t seq) {
  Bytes m(22, 0);
  m[0] = icmp::kEchoRequest;
  m[4] = static_cast<uint8_t>(id >> 8);
  m[5] = static_cast<uint8_t>(id);
  m[6] = static_cast<uint8_t>(seq >> 8);
  m[7] = static_cast<uint8_t>(seq);
  for (size_t i = 8; i < m.size(); ++i) m[i] = static_cast<uint8_t>(i * 3 + 1);
  // The sum is taken while bytes 2 and 3 are still zero, as the ICMP checksum requires, and then
  // stored high byte first.
  const uint16_t sum = icmp::internetChecksum(m.data(), m.size());
  m[2] = static_cast<uint8_t>(sum >> 8);
  m[3] = static_cast<uint8_t>(sum);
  return m;
}

// True also for an error or a hang-up, which poll reports unasked; a timeout or a failed poll
// gives false. Tests that need a datagram therefore go on to check what receive() returns.
bool readable(const IcmpEndpoint& e, int ms) {
  pollfd p{e.pollFd(), POLLIN, 0};
  return poll(&p, 1, ms) == 1;
}

Bytes receive(IcmpEndpoint& e) {
  Bytes buf(1024);
  const ssize_t n = e.recv(buf.data(), buf.size());
  // recv gives a negative errno on failure, so both a failure and an empty read end up as an empty
  // vector, which the callers' size checks catch.
  buf.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return buf;
}

// The source address is at offset 12 of the IPv4 header. Anything shorter than a full header gives
// 0, which matches none of the addresses used here.
uint32_t sourceOf(const Bytes& d) {
  uint32_t a = 0;
  if (d.size() >= 20) std::memcpy(&a, d.data() + 12, 4);
  return a;
}

// A missing folder gives an empty list. For /proc/self/fd the list includes the descriptor that
// opendir itself holds; as this happens on every call, counts from before and after still compare.
std::vector<std::string> entries(const char* folder) {
  std::vector<std::string> out;
  if (DIR* d = opendir(folder)) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') out.push_back(e->d_name);
    closedir(d);
  }
  return out;
}

// The kernel lists a child under the thread that started it, so every thread's list is read, not
// just the main one's. Each pid is followed by a space, which keeps them apart when the lists are
// joined.
std::string children() {
  std::string all;
  for (const auto& task : entries("/proc/self/task")) {
    std::ifstream in("/proc/self/task/" + task + "/children");
    std::string line;
    std::getline(in, line);
    all += line;
  }
  return all;
}

// Returns what follows the colon, including the tab, hence expected values such as "\t1". The
// colon is part of the match so that a key which merely begins a longer one is not taken for it.
// An unknown process or key gives an empty string.
std::string statusLine(const std::string& pid, const std::string& key) {
  std::ifstream in("/proc/" + pid + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key + ":", 0) == 0) return line.substr(key.size() + 1);
  return "";
}

bool shell(const std::string& command) {
  // The parentheses keep a redirection inside the command intact. Without them, `echo '1 0' > file
  // >/dev/null` would write to /dev/null, since the last redirection wins, and the setting would
  // silently stay as it was.
  return std::system(("(" + command + ") >/dev/null 2>&1").c_str()) == 0;
}

// A network namespace for this test process alone; it ends with it.
bool enterOwnNetwork(std::string* why) {
  if (geteuid() != 0) {
    *why = "needs root to make a network namespace";
    return false;
  }
  // Threads and child processes started from here on inherit the new network, and so do the shell
  // commands below. Each test calls this anew, so rules and settings of an earlier test in the
  // same process do not carry over.
  if (unshare(CLONE_NEWNET) != 0) {
    *why = std::string("unshare: ") + std::strerror(errno);
    return false;
  }
  // The order counts: lo must be up before the route, and tables and chains must exist before
  // their rules. The group range covers all groups, because a new network namespace starts with
  // one that lets nobody open ping sockets.
  const std::string steps[] = {
      "ip link set lo up",
      "ip route add 10.99.1.0/24 dev lo",
      "echo '0 2147483647' > /proc/sys/net/ipv4/ping_group_range",
      "nft add table ip unpriv",
      "nft add chain ip unpriv out '{ type filter hook output priority 0; }'",
      std::string("nft add rule ip unpriv out ip daddr ") + kSilentHost + " drop",
      std::string("ip addr add ") + kRejectingHost + "/32 dev lo",
      "nft add chain ip unpriv in '{ type filter hook input priority 0; }'",
      std::string("nft add rule ip unpriv in ip daddr ") + kRejectingHost +
          " icmp type echo-request reject with icmp type host-unreachable",
  };
  for (const std::string& step : steps) {
    // Stops at the first failure, as later steps build on earlier ones, and names the step because
    // its output is discarded.
    if (!shell(step)) {
      *why = "set-up step failed: " + step;
      return false;
    }
  }
  return true;
}

// Gives each test a fresh network and notes how many descriptors and threads exist before any
// endpoint does. A derived class picks the endpoint kind through helperKind(), and open() makes
// one of that kind.
class LoopbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    const bool ok = enterOwnNetwork(&why);
    REQUIRE_LAB(ok, why);
    // Counted after the set-up and before the first open(), so whatever is extra at the end comes
    // from the endpoints.
    fdsBefore_ = entries("/proc/self/fd").size();
    threadsBefore_ = entries("/proc/self/task").size();
  }

  // Every endpoint of the test is gone by now: nothing of them may remain.
  void expectNothingLeft() {
    EXPECT_EQ(entries("/proc/self/fd").size(), fdsBefore_) << "descriptors left open";
    // A joined thread may linger in /proc for a moment after join returns:
    // the kernel wakes the joiner before it removes the task.
    size_t threads = entries("/proc/self/task").size();
    // Waits at most 200 times 10 ms, two seconds in all, and only while there are more threads
    // than at the start; a thread that really stays on still fails the check.
    for (int i = 0; i < 200 && threads > threadsBefore_; ++i) {
      usleep(10000);
      threads = entries("/proc/self/task").size();
    }
    EXPECT_EQ(threads, threadsBefore_) << "threads left running";
    EXPECT_EQ(children(), "") << "helpers left running";
  }

  // Uses EXPECT since an ASSERT cannot stand in a function that returns a value. Callers get null
  // on failure and must check it before use.
  std::unique_ptr<IcmpEndpoint> open() {
    int err = 0;
    std::unique_ptr<IcmpEndpoint> e;
    if (helperKind()) {
      // Set again on every open, with overwriting, because NoUsableHelperGivesEacces leaves other
      // paths in the environment of the same process.
      setenv("NETSONDE_ICMP_HELPER", NETSONDE_TEST_HELPER, 1);
      e = IcmpHelperEndpoint::open(&err);
    } else {
      e = IcmpDgramEndpoint::open(&err);
    }
    EXPECT_NE(e, nullptr) << "errno " << err;
    return e;
  }
  virtual bool helperKind() const = 0;

 private:
  size_t fdsBefore_ = 0;
  size_t threadsBefore_ = 0;
};

// Both kinds promise the same as a raw socket; one suite runs on each.
class EndpointKind : public LoopbackTest, public ::testing::WithParamInterface<bool> {
 protected:
  // The parameter is the kind itself: false for the datagram socket, true for the helper.
  bool helperKind() const override { return GetParam(); }
};

TEST_P(EndpointKind, EchoComesBackAsAWholeDatagramWithOurIdentifier) {
  {
    // The inner block destroys the endpoint before expectNothingLeft() counts; without it the
    // endpoint's own descriptors would be reported as left over.
    auto e = open();
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->kind(), helperKind() ? "helper" : "dgram");
    EXPECT_EQ(e->bind(addr("127.0.0.1")), 0);
    EXPECT_EQ(e->connect(addr("127.0.0.1")), 0);
    // Identifier 0 is a demanding choice: a Linux ping socket puts its own identifier on the wire,
    // so the datagram kind has to put the sender's back into the reply.
    const Bytes request = echoRequest(0x0000, 0);
    EXPECT_EQ(e->send(request.data(), request.size()), 22);
    ASSERT_TRUE(readable(*e, 5000));
    const Bytes d = receive(*e);
    ASSERT_EQ(d.size(), 42u) << "20 bytes of header, then the 22-byte reply";
    // From here on the offsets follow from a 20-byte IP header: type at 20, identifier at 24 and
    // 25, sequence at 26 and 27, data from 28.
    EXPECT_EQ(icmp::icmpOffset(d.data(), d.size()), 20u);
    EXPECT_EQ(sourceOf(d), addr("127.0.0.1"));
    EXPECT_GT(d[8], 0) << "time to live";
    EXPECT_EQ(d[20], icmp::kEchoReply);
    EXPECT_EQ(d[24] << 8 | d[25], 0x0000) << "identifier as sent";
    // Summing a message together with its own checksum gives 0 if it is right, so this shows that
    // the checksum fits the identifier as delivered.
    EXPECT_EQ(icmp::internetChecksum(d.data() + 20, 22), 0);
    EXPECT_EQ(Bytes(d.begin() + 28, d.end()), Bytes(request.begin() + 8, request.end()));
    EXPECT_EQ(e->recv(nullptr, 0), -EAGAIN) << "one reply, nothing else";
    EXPECT_FALSE(readable(*e, 0));
  }
  expectNothingLeft();
}

TEST_P(EndpointKind, UnconnectedEndpointSeesTheRepliesOfAnother) {
  {
    auto sender = open();
    auto receiver = open();
    auto elsewhere = open();
    ASSERT_TRUE(sender && receiver && elsewhere);
    // The receiver is bound but not connected, so it takes replies from any peer, as a raw socket
    // would, though it sent nothing itself.
    EXPECT_EQ(receiver->bind(addr("127.0.0.1")), 0);
    EXPECT_EQ(sender->connect(addr("127.0.0.1")), 0);
    EXPECT_EQ(elsewhere->connect(addr(kSilentHost)), 0);
    const Bytes request = echoRequest(0x4242, 9);
    ASSERT_EQ(sender->send(request.data(), request.size()), 22);
    ASSERT_TRUE(readable(*receiver, 5000));
    const Bytes d = receive(*receiver);
    ASSERT_EQ(d.size(), 42u);
    EXPECT_EQ(d[24] << 8 | d[25], 0x4242);
    EXPECT_EQ(d[26] << 8 | d[27], 9);
    // Checked after the receiver already has the reply, with another 300 ms of grace, so a reply
    // that is merely late would still be noticed.
    EXPECT_FALSE(readable(*elsewhere, 300)) << "connected elsewhere: not its peer";
  }
  expectNothingLeft();
}

TEST_P(EndpointKind, UnreachableReportBecomesTheIcmpErrorDatagram) {
  {
    auto sender = open();
    auto receiver = open();
    ASSERT_TRUE(sender && receiver);
    EXPECT_EQ(sender->setTtl(7), 0);
    const Bytes request = echoRequest(0x0000, 1);
    ASSERT_EQ(sender->sendTo(request.data(), request.size(), addr(kRejectingHost)), 22);
    ASSERT_TRUE(readable(*receiver, 5000));
    const Bytes d = receive(*receiver);
    // 56 is 20 bytes of IP header, 8 of ICMP header, then the quote: the 20-byte IP header of the
    // request and the first 8 bytes of its ICMP message.
    ASSERT_GE(d.size(), 56u) << "longer than any echo reply";
    EXPECT_TRUE(icmp::isForwardable(d.data(), d.size()));
    EXPECT_EQ(d[20], icmp::kDestinationUnreachable);
    EXPECT_EQ(d[21], 1) << "host unreachable";
    // Inside the quote the offsets start afresh: destination address at 16, ICMP type at 20,
    // identifier at 24 and 25.
    const uint8_t* quoted = d.data() + 28;
    uint32_t quotedDestination;
    std::memcpy(&quotedDestination, quoted + 16, 4);
    EXPECT_EQ(quotedDestination, addr(kRejectingHost));
    EXPECT_EQ(quoted[20], icmp::kEchoRequest);
    EXPECT_EQ(quoted[24] << 8 | quoted[25], 0x0000) << "our identifier in the quote";
    // The report does not spoil the next send.
    EXPECT_EQ(sender->sendTo(request.data(), request.size(), addr(kRejectingHost)), 22);
  }
  expectNothingLeft();
}

TEST_P(EndpointKind, TimeToLiveOutsideOneTo255IsRefused) {
  auto e = open();
  ASSERT_NE(e, nullptr);
  // setTtl returns a positive errno, whereas send and recv return negative ones because their
  // positive results are byte counts.
  EXPECT_EQ(e->setTtl(0), EINVAL);
  EXPECT_EQ(e->setTtl(256), EINVAL);
  EXPECT_EQ(e->setTtl(1), 0);
  EXPECT_EQ(e->setTtl(255), 0);
}

TEST_P(EndpointKind, NothingQueuedMeansNotReadable) {
  auto e = open();
  ASSERT_NE(e, nullptr);
  EXPECT_FALSE(readable(*e, 200));
  uint8_t buf[64];
  // recv must not block on an empty queue: it reports -EAGAIN at once.
  EXPECT_EQ(e->recv(buf, sizeof buf), -EAGAIN);
}

INSTANTIATE_TEST_SUITE_P(Kinds, EndpointKind, ::testing::Values(false, true),
                         [](const auto& paramInfo) {
                           return paramInfo.param ? "Helper" : "Dgram";
                         });

class DgramTest : public LoopbackTest {
 protected:
  bool helperKind() const override { return false; }
};

TEST_F(DgramTest, OutsidePingGroupRangeGivesEacces) {
  // A range whose lower end is above its upper end contains no group, so even root is turned away.
  // Done before open(), since the kernel checks the range when the socket is created.
  ASSERT_TRUE(shell("echo '1 0' > /proc/sys/net/ipv4/ping_group_range"));
  int err = 0;
  EXPECT_EQ(IcmpDgramEndpoint::open(&err), nullptr);
  EXPECT_EQ(err, EACCES);
}

// The identifiers of the ping sockets in this namespace, from the kernel's
// table of them (its local port column).
std::vector<uint16_t> pingIdentifiers(const char* table) {
  std::vector<uint16_t> ids;
  std::ifstream in(table);
  std::string line;
  std::getline(in, line);  // the heading
  for (int row = 0; row < 1000 && std::getline(in, line); ++row) {
    std::istringstream fields(line);
    std::string slot, local;
    // A row starts with the slot, then the local address and port in hex. For 0100007F:1F90 the
    // part after the last colon, 1F90, gives identifier 8080.
    fields >> slot >> local;
    const auto colon = local.rfind(':');
    if (colon != std::string::npos)
      ids.push_back(static_cast<uint16_t>(std::stoul(local.substr(colon + 1), nullptr, 16)));
  }
  return ids;
}

// Ping sockets share an identifier when both allow it, and the kernel then
// hands the replies to one of them: another user's socket bound to ours
// would read our answers and leave us waiting.
TEST_F(DgramTest, NoOtherPingSocketCanTakeTheEndpointsIdentifier) {
  struct Case {
    int family;
    const char* table;
    const char* loopback;
  };
  const Case cases[] = {{AF_INET, "/proc/net/icmp", "127.0.0.1"},
                        {AF_INET6, "/proc/net/icmp6", "::1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    int err = 0;
    auto e = IcmpDgramEndpoint::open(&err, c.family);
    ASSERT_NE(e, nullptr) << "errno " << err;
    IpAddress to;
    to.family = c.family;
    ASSERT_EQ(inet_pton(c.family, c.loopback, to.bytes), 1);
    // The request is built as ICMPv4 and adapted below for IPv6: type 128 for an echo request and
    // a zero checksum, since that of ICMPv6 also covers the IP addresses and is filled in by the
    // kernel.
    Bytes request = echoRequest(0, 1);
    if (c.family == AF_INET6) {
      request[0] = 128;
      request[2] = request[3] = 0;
    }
    // Sending comes before reading the table because a ping socket has its identifier by its first
    // send at the latest.
    ASSERT_EQ(e->sendTo(request.data(), request.size(), to), 22);
    const std::vector<uint16_t> ids = pingIdentifiers(c.table);
    // The rest of the test takes the first identifier as the endpoint's, which holds only if there
    // is exactly one row.
    ASSERT_EQ(ids.size(), 1u) << "the endpoint's socket alone";

    const int squatter =
        socket(c.family, SOCK_DGRAM | SOCK_CLOEXEC, c.family == AF_INET6 ? 58 : IPPROTO_ICMP);
    ASSERT_GE(squatter, 0);
    sockaddr_storage sa{};
    socklen_t len;
    if (c.family == AF_INET6) {
      auto* six = reinterpret_cast<sockaddr_in6*>(&sa);
      six->sin6_family = AF_INET6;
      // For a ping socket the port field carries the identifier. The address stays zero, meaning
      // any local address.
      six->sin6_port = htons(ids[0]);
      len = sizeof *six;
    } else {
      auto* four = reinterpret_cast<sockaddr_in*>(&sa);
      four->sin_family = AF_INET;
      four->sin_port = htons(ids[0]);
      len = sizeof *four;
    }
    const int rc = bind(squatter, reinterpret_cast<sockaddr*>(&sa), len);
    // Saved before close(), which may change errno.
    const int bindError = errno;
    close(squatter);
    EXPECT_EQ(rc, -1) << "another socket took identifier " << ids[0];
    EXPECT_EQ(bindError, EADDRINUSE);
    ASSERT_TRUE(readable(*e, 5000)) << "the reply still reaches the endpoint";
  }
}

class HelperTest : public LoopbackTest {
 protected:
  bool helperKind() const override { return true; }
};

TEST_F(HelperTest, RefusesAnythingButEchoRequests) {
  auto e = open();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->connect(addr("127.0.0.1")), 0);
  Bytes timestamp = echoRequest(1, 1);
  // Only the type changes, to a timestamp request, so the length and the rest of the message are
  // as in a request that is accepted.
  timestamp[0] = 13;
  EXPECT_EQ(e->send(timestamp.data(), timestamp.size()), -EINVAL);
  const Bytes request = echoRequest(1, 1);
  // Seven bytes are one short of the 8-byte ICMP header.
  EXPECT_EQ(e->send(request.data(), 7), -EINVAL);
  EXPECT_EQ(e->send(request.data(), request.size()), 22) << "still serving after a refusal";
}

// A change of the host's addresses makes the helper read the interface
// list again, after it has locked down its system calls.
TEST_F(HelperTest, KeepsServingAfterTheHostsAddressesChange) {
  auto e = open();
  ASSERT_NE(e, nullptr);
  const Bytes request = echoRequest(1, 1);
  ASSERT_EQ(e->sendTo(request.data(), request.size(), addr("127.0.0.1")), 22);
  ASSERT_TRUE(readable(*e, 5000));
  // Reading the first reply empties the queue, so that the second readable() below can only be
  // satisfied by a new datagram.
  EXPECT_EQ(receive(*e).size(), 42u);
  ASSERT_TRUE(shell("ip addr add 10.98.0.1/24 dev lo"));
  EXPECT_EQ(e->sendTo(request.data(), request.size(), addr("127.0.0.1")), 22);
  ASSERT_TRUE(readable(*e, 5000));
  EXPECT_EQ(receive(*e).size(), 42u);
  EXPECT_EQ(e->sendTo(request.data(), request.size(), addr("10.98.0.255")), -EACCES)
      << "the new subnet's broadcast address is refused";
}

// The time to live travels with each echo: a trace's last one must not
// stay on for the next echo, nor for another endpoint's. Seen on the wire
// by a raw socket of the test's own, which hears the requests come in.
TEST_F(HelperTest, EachEchoLeavesWithTheTimeToLiveOfItsEndpoint) {
  // Opened before any echo leaves, so that it misses none. A raw IPv4 socket delivers the IP
  // header too, which puts the time to live at byte 8 and the ICMP type at byte 20.
  const int sniffer = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
  ASSERT_GE(sniffer, 0);
  int systemDefault = 0;
  // Read from the system rather than assumed, since an endpoint without a time to live of its own
  // is expected to send with this default.
  std::ifstream("/proc/sys/net/ipv4/ip_default_ttl") >> systemDefault;
  ASSERT_GT(systemDefault, 0);
  auto trace = open();
  auto other = open();
  ASSERT_TRUE(trace && other);
  struct Step {
    const char* what;
    IcmpEndpoint* endpoint;
    int ttl;  // set before the echo, 0 for none
    int onWire;
  };
  // The order is the point: the other endpoint sends right after the trace has used 4, and must
  // still go out with the default. The last step sets nothing and expects the trace's own 255 to
  // have stayed.
  const Step steps[] = {
      {"a hop", trace.get(), 3, 3},
      {"the next hop", trace.get(), 4, 4},
      {"another endpoint, after the hops", other.get(), 0, systemDefault},
      {"the highest", trace.get(), 255, 255},
      {"the same endpoint again, unchanged", trace.get(), 0, 255},
  };
  uint16_t sequence = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.ttl != 0) {
      ASSERT_EQ(s.endpoint->setTtl(s.ttl), 0);
    }
    const Bytes request = echoRequest(7, ++sequence);
    ASSERT_EQ(s.endpoint->sendTo(request.data(), request.size(), addr("127.0.0.1")), 22);
    int seen = -1;
    // The sniffer also hears the echo replies, including that of the step before, so datagrams
    // other than requests are passed over, up to eight in all.
    for (int i = 0; i < 8 && seen < 0; ++i) {
      pollfd p{sniffer, POLLIN, 0};
      ASSERT_EQ(poll(&p, 1, 5000), 1) << "the request reached loopback";
      uint8_t datagram[256];
      const ssize_t n = recv(sniffer, datagram, sizeof datagram, 0);
      ASSERT_GT(n, 28);
      if (datagram[20] == icmp::kEchoRequest) seen = datagram[8];
    }
    EXPECT_EQ(seen, s.onWire);
    ASSERT_TRUE(readable(*s.endpoint, 5000));
    receive(*s.endpoint);
    // The unconnected other endpoint hears the trace's answers too.
    while (readable(*other, 0)) receive(*other);
    while (readable(*trace, 0)) receive(*trace);
  }
  close(sniffer);
}

TEST_F(HelperTest, HelperKeepsNoCapabilityAndEndsWithItsEndpoint) {
  {
    auto e = open();
    ASSERT_NE(e, nullptr);
    std::istringstream pids(children());
    std::string pid;
    ASSERT_TRUE(pids >> pid);
    // Covers the inheritable, permitted, effective and ambient sets; 16 zero hex digits mean that
    // none of the 64 bits is set.
    for (const char* set : {"CapInh", "CapPrm", "CapEff", "CapAmb"})
      EXPECT_EQ(statusLine(pid, set), "\t0000000000000000") << set;
    EXPECT_EQ(statusLine(pid, "NoNewPrivs"), "\t1");
  }
  expectNothingLeft();
}

TEST_F(HelperTest, OneHelperServesTheProcessAndALeaseKeepsItUntilItEnds) {
  {
    // Declared first in the block and so destroyed last, after `again`: the helper has a holder
    // until the very end of the block.
    HelperLease window;
    std::string helper;
    {
      auto a = open();
      auto b = open();
      ASSERT_TRUE(a && b);
      // Kept as the full list of pids, so that the comparisons below would notice a replaced
      // helper as well as an additional one.
      helper = children();
      std::istringstream pids(helper);
      std::string pid, more;
      EXPECT_TRUE(pids >> pid);
      EXPECT_FALSE(pids >> more) << "one helper for both endpoints: " << helper;
    }
    EXPECT_EQ(children(), helper) << "kept between endpoints while the lease lives";
    auto again = open();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(children(), helper) << "the kept helper serves the next endpoint";
  }
  expectNothingLeft();
}

TEST_F(HelperTest, NoUsableHelperGivesEacces) {
  // Named but empty: no helper at all; a program that is no helper; none there.
  for (const char* path : {"", "/bin/true", "/nonexistent/netsonde-icmp-helper"}) {
    // /bin/true can be started but ends without ever acting as a helper, while the last path
    // cannot be started at all; the caller sees the same null and EACCES.
    setenv("NETSONDE_ICMP_HELPER", path, 1);
    int err = 0;
    EXPECT_EQ(IcmpHelperEndpoint::open(&err), nullptr) << path;
    EXPECT_EQ(err, EACCES) << path;
  }
  // Failed attempts must clean up as well: the process started for /bin/true has to be reaped and
  // the descriptors opened for it closed.
  expectNothingLeft();
}

}  // namespace
