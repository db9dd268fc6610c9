// The helper's dispatcher served over socket pairs, as its client would use
// it: which endpoints it opens and refuses, what it does with the data
// channels, and echo round trips on loopback through raw sockets of a
// network namespace of the test's own.
#include "platform/helper/dispatcher.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/wire/icmp_parse.h"
#include "tests/support/privilege.h"

namespace {

using namespace platform;
using namespace platform::helper;
using Bytes = std::vector<uint8_t>;

// Plain descriptors with no destructor: whoever receives a pair closes both ends or hands them to
// keep().
struct Pair {
  int a = -1, b = -1;
};

// Sequenced packets keep record boundaries, so one sendmsg at one end is one recv at the other. A
// failed socketpair only marks the test as failed, and the pair returned is then {-1, -1}.
Pair seqpacketPair() {
  int sv[2] = {-1, -1};
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv), 0);
  return {sv[0], sv[1]};
}

void sendRecord(int fd, const Bytes& record, const std::vector<int>& passed) {
  iovec iov{const_cast<uint8_t*>(record.data()), record.size()};
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  // There is room for four descriptors, so `passed` must never hold more. The alignment is needed
  // because a cmsghdr is written straight into these bytes.
  alignas(cmsghdr) uint8_t control[CMSG_SPACE(4 * sizeof(int))] = {};
  if (!passed.empty()) {
    msg.msg_control = control;
    // The buffer length counts the padding after the descriptors, while cmsg_len below leaves it
    // out. For one descriptor on 64-bit Linux that is 24 bytes here and 20 there.
    msg.msg_controllen = CMSG_SPACE(passed.size() * sizeof(int));
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(passed.size() * sizeof(int));
    std::memcpy(CMSG_DATA(c), passed.data(), passed.size() * sizeof(int));
  }
  // With MSG_NOSIGNAL a closed peer shows up as a failed send instead of a SIGPIPE that would end
  // the test program. The ASSERT leaves only this function, and the calling test goes on.
  ASSERT_EQ(sendmsg(fd, &msg, MSG_NOSIGNAL), static_cast<ssize_t>(record.size()));
}

// The next record on `fd` within `ms`, or nothing.
std::optional<Bytes> readRecord(int fd, int ms = 0) {
  pollfd p{fd, POLLIN, 0};
  // With `ms` at 0 this looks only at what is already queued, which is how the tests check that
  // nothing was sent.
  if (poll(&p, 1, ms) != 1 || !(p.revents & POLLIN)) return std::nullopt;
  Bytes record(kMaxRecord);
  const ssize_t n = recv(fd, record.data(), record.size(), MSG_DONTWAIT);
  if (n < 0) return std::nullopt;
  record.resize(static_cast<size_t>(n));
  return record;
}

Bytes encoded(const Message& m) {
  Bytes out(kMaxRecord);
  out.resize(encode(m, out.data(), out.size()));
  return out;
}

// A Message only points at its payload, so the bytes are kept in a static that outlives the call.
// The next request() overwrites them: encode one message before building another.
Message request(uint8_t kind, uint16_t endpoint, uint32_t argument = 0, const Bytes& payload = {}) {
  static Bytes kept;
  kept = payload;
  Message m;
  m.kind = kind;
  m.endpoint = endpoint;
  // The tag differs between endpoints for the same kind, so ask() can tell that a result belongs
  // to its request. Kind 0x42 on endpoint 1 gives 1 * 7 + 66 = 73.
  m.tag = static_cast<uint16_t>(endpoint * 7 + kind);
  m.argument = argument;
  m.payload = kept.empty() ? nullptr : kept.data();
  m.payloadLen = kept.size();
  return m;
}

// Six bytes go in front of the data, with identifier and sequence in network byte order.
// Identifier 0x1234 and sequence 7 with TTL and flags 0 become 00 00 12 34 00 07.
Bytes echoPayload(uint8_t ttl, uint16_t identifier, uint16_t sequence, const Bytes& data,
                  uint8_t flags = 0) {
  Bytes p = {ttl,
             flags,
             static_cast<uint8_t>(identifier >> 8),
             static_cast<uint8_t>(identifier),
             static_cast<uint8_t>(sequence >> 8),
             static_cast<uint8_t>(sequence)};
  p.insert(p.end(), data.begin(), data.end());
  return p;
}

// This is the whole payload of an IPv6 bind or connect. For kEcho6 the tests append an
// echoPayload() after it.
Bytes address6Payload(const char* text, uint32_t zone = 0) {
  Address6 a;
  EXPECT_EQ(inet_pton(AF_INET6, text, a.bytes), 1) << text;
  a.zone = zone;
  Bytes p(kAddress6Size);
  writeAddress6(a, p.data());
  return p;
}

// A dispatcher and its client's end of the control channel.
class Served : public ::testing::Test {
 protected:
  // Without raw sockets of its own, the dispatcher gets UDP sockets in
  // their place, on which the requests it refuses would never be sent.
  void start(int raw = -1, int raw6 = -1) {
    if (raw < 0) raw = keep(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (raw6 < 0) raw6 = keep(socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    const Pair control = seqpacketPair();
    client_ = control.a;
    served_ = control.b;
    ControlChannel channel;
    ASSERT_TRUE(readControlChannel(served_, &channel));
    Identity identity;
    identity.identifier = kIdentifier;
    identity.firstSequence = 0xFFF0;
    dispatcher_ =
        std::make_unique<Dispatcher>(Dispatcher::Sockets{served_, raw, raw6}, identity, channel);
  }
  void TearDown() override {
    // The dispatcher goes first, while the descriptors it was given are still open. If SetUp ended
    // before start(), the control pair is still -1 and closing it merely fails with EBADF.
    dispatcher_.reset();
    for (int fd : {client_, served_}) close(fd);
    for (int fd : kept_) close(fd);
  }

  // The result of `m` sent with `passed`.
  int32_t ask(const Message& m, const std::vector<int>& passed = {}) {
    // Client and dispatcher share one thread, so the order is fixed: send, serve, then read. The
    // answer has to be queued by the time serveRequest() returns, as the read does not wait. A
    // missing answer yields 1, which no test expects as a result.
    sendRecord(client_, encoded(m), passed);
    EXPECT_TRUE(dispatcher_->serveRequest());
    const auto answer = readRecord(client_);
    if (!answer) return 1;
    const auto result = decode(answer->data(), answer->size());
    EXPECT_TRUE(result && result->kind == kResult && result->tag == m.tag);
    int32_t value = 1;
    // The argument field is unsigned, so the bits are copied to bring back the sign: -EINVAL, -22
    // on Linux, travels as 0xFFFFFFEA.
    if (result) std::memcpy(&value, &result->argument, 4);
    return value;
  }

  // Opens endpoint `id`; the client's end of its data channel.
  int openEndpoint(uint16_t id, bool v6 = false) {
    const Pair data = seqpacketPair();
    kept_.push_back(data.a);
    EXPECT_EQ(ask(request(kOpen, id, v6 ? AF_INET6 : 0), {data.b}), 0);
    // Passing a descriptor gives the receiver a duplicate. The test's own copy is closed so that
    // it does not hold the dispatcher's end of the channel open.
    close(data.b);
    return data.a;
  }

  int keep(int fd) {
    kept_.push_back(fd);
    return fd;
  }

  static constexpr uint16_t kIdentifier = 0x6A6B;
  int client_ = -1, served_ = -1;
  std::vector<int> kept_;
  std::unique_ptr<Dispatcher> dispatcher_;
};

TEST_F(Served, RefusesEveryDataChannelThatIsNoneOfItsClientsOwn) {
  start();
  const Pair stream = [] {
    int sv[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    return Pair{sv[0], sv[1]};
  }();
  keep(stream.a);
  keep(stream.b);
  const Pair two = seqpacketPair();
  keep(two.a);
  keep(two.b);
  const struct {
    const char* what;
    std::vector<int> passed;
  } cases[] = {
      {"no descriptor", {}},
      {"a stream socket", {stream.a}},
      {"the control channel itself", {served_}},
      {"the control channel's peer", {client_}},
      {"two descriptors", {two.a, two.b}},
  };
  // The cases share number 5. A number in use is refused with -EINVAL too, so these results alone
  // would not show that an earlier case had opened it; the count of endpoints below does.
  for (const auto& c : cases) EXPECT_EQ(ask(request(kOpen, 5), c.passed), -EINVAL) << c.what;
  EXPECT_EQ(dispatcher_->endpoints(), 0u);
}

TEST_F(Served, RefusesMalformedRequestsAndUnknownEndpoints) {
  start();
  openEndpoint(1);
  Message twice = request(kOpen, 1);
  // A fresh and otherwise acceptable pair leaves the endpoint number as the only reason to refuse.
  const Pair again = seqpacketPair();
  keep(again.a);
  keep(again.b);
  EXPECT_EQ(ask(twice, {again.b}), -EINVAL) << "an endpoint number in use";
  EXPECT_EQ(ask(request(kBind, 9)), -EBADF);
  EXPECT_EQ(ask(request(kEcho6, 1, 0, address6Payload("::1"))), -EINVAL)
      << "an IPv6 echo without its echo part";
  // Endpoint 1 was opened for IPv4, so an IPv6 address does not fit its family.
  EXPECT_EQ(ask(request(kConnect, 1, 0, address6Payload("::1"))), -EAFNOSUPPORT);
  // Without a payload the request lacks the six bytes that echoPayload() puts before the data.
  EXPECT_EQ(ask(request(kEcho, 1)), -EINVAL);
  EXPECT_EQ(ask(request(0x42, 1)), -EINVAL);
}

TEST_F(Served, AnEndpointEndsWhenItsClientClosesItsDataChannel) {
  start();
  const int data = openEndpoint(3);
  openEndpoint(4);
  ASSERT_EQ(dispatcher_->endpoints(), 2u);
  close(data);
  kept_.erase(kept_.begin());
  std::vector<pollfd> fds;
  dispatcher_->pollSet(fds);
  // Exactly one descriptor may be ready, the channel whose client end was closed; endpoint 4 must
  // stay quiet.
  ASSERT_EQ(poll(fds.data(), fds.size(), 1000), 1);
  dispatcher_->serveChannels(fds);
  EXPECT_EQ(dispatcher_->endpoints(), 1u);
  EXPECT_EQ(ask(request(kBind, 3)), -EBADF);
  EXPECT_EQ(ask(request(kBind, 4)), 0);
}

TEST_F(Served, RefusesSourcesAndDestinationsThatAreNoSingleHostOfOurs) {
  start();
  openEndpoint(1);
  openEndpoint(2, true);
  EXPECT_EQ(ask(request(kConnect, 1, inet_addr("255.255.255.255"))), -EACCES);
  EXPECT_EQ(ask(request(kConnect, 1, inet_addr("224.0.0.1"))), -EACCES);
  EXPECT_EQ(ask(request(kBind, 1, inet_addr("224.0.0.1"))), -EADDRNOTAVAIL);
  EXPECT_EQ(ask(request(kEcho, 1, inet_addr("0.1.2.3"), echoPayload(0, 0, 0, {}))), -EACCES);
  // Destination 0 stands for the connected address. Both connects above were refused, so endpoint
  // 1 still has none.
  EXPECT_EQ(ask(request(kEcho, 1, 0, echoPayload(0, 0, 0, {}))), -EDESTADDRREQ);
  EXPECT_EQ(ask(request(kConnect, 2, 0, address6Payload("ff02::1"))), -EACCES);
  Bytes toMapped = address6Payload("::ffff:127.0.0.1");
  const Bytes echo = echoPayload(0, 0, 0, {});
  toMapped.insert(toMapped.end(), echo.begin(), echo.end());
  EXPECT_EQ(ask(request(kEcho6, 2, 0, toMapped)), -EACCES);
}

TEST_F(Served, AnEchoNotWaitedForHasItsFailureOnItsDataChannelAlone) {
  start();
  const int data = openEndpoint(1);
  const int other = openEndpoint(2);
  struct Case {
    const char* what;
    uint32_t destination;
    int32_t error;
  };
  const Case cases[] = {
      {"a refused destination", inet_addr("0.1.2.3"), -EACCES},
      {"no destination, not connected", 0, -EDESTADDRREQ},
  };
  for (const Case& c : cases) {
    // ask() does not fit here, since it expects a result on the control channel. The flag moves a
    // failure to the endpoint's data channel, and the tag still links it to this request.
    const Message m = request(kEcho, 1, c.destination, echoPayload(0, 0, 0, {}, kResultOnData));
    sendRecord(client_, encoded(m), {});
    ASSERT_TRUE(dispatcher_->serveRequest());
    EXPECT_FALSE(readRecord(client_)) << c.what << ": no result on the control channel";
    EXPECT_FALSE(readRecord(other)) << c.what << ": nothing for another endpoint";
    const auto record = readRecord(data);
    ASSERT_TRUE(record) << c.what;
    const auto failure = validateDatagram(record->data(), record->size());
    ASSERT_TRUE(failure) << c.what;
    EXPECT_EQ(failure->kind, kResult) << c.what;
    EXPECT_EQ(failure->tag, m.tag) << c.what;
    int32_t error;
    std::memcpy(&error, &failure->argument, 4);
    EXPECT_EQ(error, c.error) << c.what;
  }
  // An endpoint it does not know has no channel for the failure.
  sendRecord(
      client_,
      encoded(request(kEcho, 9, inet_addr("0.1.2.3"), echoPayload(0, 0, 0, {}, kResultOnData))),
      {});
  ASSERT_TRUE(dispatcher_->serveRequest());
  EXPECT_FALSE(readRecord(client_));
  EXPECT_FALSE(readRecord(data));
}

TEST_F(Served, RefusesTheSecondEndOfAPairWhoseFirstItHolds) {
  start();
  const Pair pair = seqpacketPair();
  keep(pair.a);
  keep(pair.b);
  // The first end is accepted, so the refusal that follows comes from what the dispatcher already
  // holds, not from the kind of socket.
  EXPECT_EQ(ask(request(kOpen, 1), {pair.a}), 0);
  EXPECT_EQ(ask(request(kOpen, 2), {pair.b}), -EINVAL)
      << "its peer is a channel of ours: it would never hang up";
  EXPECT_EQ(dispatcher_->endpoints(), 1u);
}

TEST_F(Served, WhatTheClientWritesIntoADataChannelIsDroppedWithItsDescriptors) {
  start();
  const int data = openEndpoint(1);
  int pipeFds[2];
  ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
  keep(pipeFds[0]);
  // Each record carries its own duplicate of the pipe's write end, and its content is a
  // well-formed bind request, so only the channel it arrives on is a reason to drop it.
  for (int i = 0; i < 3; ++i) sendRecord(data, encoded(request(kBind, 1)), {pipeFds[1]});
  // From here only the duplicates in the queued records keep the write side open, which lets the
  // read at the end count as proof.
  close(pipeFds[1]);
  std::vector<pollfd> fds;
  dispatcher_->pollSet(fds);
  ASSERT_EQ(poll(fds.data(), fds.size(), 1000), 1);
  dispatcher_->serveChannels(fds);
  EXPECT_EQ(dispatcher_->endpoints(), 1u) << "the endpoint stays";
  dispatcher_->pollSet(fds);
  EXPECT_EQ(poll(fds.data(), fds.size(), 0), 0) << "nothing left to read";
  char c;
  // An empty pipe returns 0 only when no write end is left. One duplicate still open would make
  // this read wait.
  EXPECT_EQ(read(pipeFds[0], &c, 1), 0) << "the passed write ends are all closed";
}

// --- round trips over loopback, in a namespace of the test's own ------------

class OwnLoopback : public Served {
 protected:
  void SetUp() override {
    // `why` holds the first obstacle, and each later step runs only while it is empty. A new
    // network namespace starts with its loopback down, hence the ip command.
    std::string why;
    if (geteuid() != 0) why = "needs root for raw sockets in a namespace of its own";
    if (why.empty() && unshare(CLONE_NEWNET) != 0) why = std::strerror(errno);
    if (why.empty() && std::system("ip link set lo up >/dev/null 2>&1") != 0) why = "no loopback";
    REQUIRE_LAB(why.empty(), why);
    // A socket belongs to the namespace it was created in, so these must come after unshare().
    // They are non-blocking because heard() relays on every turn, whether or not anything has
    // arrived.
    raw_ = keep(socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_ICMP));
    raw6_ = keep(socket(AF_INET6, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_ICMPV6));
    ASSERT_GE(raw_, 0);
    ASSERT_GE(raw6_, 0);
    const int on = 1;
    // This makes the kernel attach the destination address and interface to each received IPv6
    // message.
    ASSERT_EQ(setsockopt(raw6_, IPPROTO_IPV6, IPV6_RECVPKTINFO, &on, sizeof on), 0);
    start(raw_, raw6_);
  }

  // The datagrams the data channel `data` gets within `ms`, the raw
  // sockets relayed as the program's poll loop would.
  std::vector<Message> heard(int data, std::vector<Bytes>* records, int ms = 300) {
    std::vector<Message> out;
    // At 300 ms this makes 30 turns, each ending in a read that waits up to 10 ms. It does not
    // stop at the first datagram, so a surplus one is caught by the callers' size checks. The
    // limit of 16 is tested only between turns.
    for (int i = 0; i < ms / 10 && out.size() < 16; ++i) {
      dispatcher_->relayDatagrams();
      dispatcher_->relayMessages6();
      while (auto r = readRecord(data, 10)) {
        // The messages returned are used after this call, so the caller owns the bytes behind
        // them. When `records` grows, the inner vectors are moved and their buffers stay where
        // they are.
        records->push_back(std::move(*r));
        const auto m = validateDatagram(records->back().data(), records->back().size());
        EXPECT_TRUE(m) << "a well-formed datagram";
        if (m) out.push_back(*m);
      }
    }
    return out;
  }

  int raw_ = -1, raw6_ = -1;
};

// Where the kernel lets anybody bind any address, the helper still sends
// from this host's own addresses alone.
TEST_F(OwnLoopback, ASourceMustBeAnAddressOfThisHost) {
  // Without these settings the kernel itself would refuse the foreign addresses, and the test
  // would say nothing about the helper. They apply to the test's own namespace.
  ASSERT_EQ(std::system("sysctl -qw net.ipv4.ip_nonlocal_bind=1 net.ipv6.ip_nonlocal_bind=1"), 0);
  openEndpoint(1);
  openEndpoint(2, true);
  EXPECT_EQ(ask(request(kBind, 1, inet_addr("192.0.2.77"))), -EADDRNOTAVAIL);
  EXPECT_EQ(ask(request(kBind, 2, 0, address6Payload("2001:db8::77"))), -EADDRNOTAVAIL);
  EXPECT_EQ(ask(request(kBind, 1, inet_addr("127.0.0.1"))), 0);
  EXPECT_EQ(ask(request(kBind, 2, 0, address6Payload("::1"))), 0);
}

TEST_F(OwnLoopback, AnEchoComesBackAsTheEndpointsOwnRequestWouldHave) {
  const Bytes data = {'p', 'i', 'n', 'g', 0, 1, 2, 3};
  const int v4 = openEndpoint(1);
  const int v6 = openEndpoint(2, true);
  const Bytes echo = echoPayload(0, 0x1234, 7, data);
  // Eight bytes of ICMP header and eight of data make 16.
  EXPECT_EQ(ask(request(kEcho, 1, inet_addr("127.0.0.1"), echo)), 8 + 8)
      << "the size of the endpoint's request, not the nonce's";
  Bytes to6 = address6Payload("::1");
  to6.insert(to6.end(), echo.begin(), echo.end());
  EXPECT_EQ(ask(request(kEcho6, 2, 0, to6)), 8 + 8);

  std::vector<Bytes> records;
  const auto got = heard(v4, &records);
  // On loopback a raw ICMP socket sees the request as well as the reply, so a single record shows
  // that only the reply was passed on.
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].kind, kDatagram);
  // An IPv4 datagram arrives with its IP header, which is skipped here; the IPv6 one below has the
  // sender's address part in front instead.
  const uint8_t* reply = got[0].payload + icmp::kIpHeaderSize;
  EXPECT_EQ(reply[0], icmp::kEchoReply);
  EXPECT_EQ(icmp::loadBe16(reply + 4), 0x1234);
  EXPECT_EQ(icmp::loadBe16(reply + 6), 7);
  EXPECT_EQ(Bytes(reply + 8, got[0].payload + got[0].payloadLen), data);

  // This frees the bytes that `got` points into, so its payload must not be read from here on.
  records.clear();
  const auto got6 = heard(v6, &records);
  ASSERT_EQ(got6.size(), 1u);
  EXPECT_EQ(got6[0].kind, kDatagram6);
  const uint8_t* reply6 = got6[0].payload + kAddress6Size;
  // 129 is the ICMPv6 echo reply type.
  EXPECT_EQ(reply6[0], 129);
  EXPECT_EQ(icmp::loadBe16(reply6 + 4), 0x1234);
  EXPECT_EQ(icmp::loadBe16(reply6 + 6), 7);
  EXPECT_EQ(Bytes(reply6 + 8, got6[0].payload + got6[0].payloadLen), data);
}

TEST_F(OwnLoopback, AnEchoNotWaitedForGetsItsAnswerAndNoResult) {
  const int v4 = openEndpoint(1);
  // A successful send is silent with this flag: the reply is the only record. A failure would
  // arrive on the same channel as a kResult, which the check of the kind rules out.
  const Message m =
      request(kEcho, 1, inet_addr("127.0.0.1"), echoPayload(0, 0x1234, 8, {}, kResultOnData));
  sendRecord(client_, encoded(m), {});
  ASSERT_TRUE(dispatcher_->serveRequest());
  std::vector<Bytes> records;
  const auto got = heard(v4, &records);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].kind, kDatagram) << "the answer, and no result before it";
  EXPECT_FALSE(readRecord(client_)) << "no result on the control channel";
}

}  // namespace
