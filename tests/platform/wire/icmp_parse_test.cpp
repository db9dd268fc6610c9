// The parsers that turn kernel reports and helper records into datagrams:
// they must refuse every input whose lengths do not add up, and rebuild
// exactly what a raw socket would have delivered from the sound ones.
#include "platform/wire/icmp_parse.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <time.h>
// After time.h: the header uses struct timespec without including it.
#include <linux/errqueue.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <vector>

namespace {

using namespace platform::icmp;
using Bytes = std::vector<uint8_t>;

// Network byte order, the form in which addresses lie in the datagrams and socket structures.
uint32_t addr(const char* dotted) { return inet_addr(dotted); }

uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// An ICMP message with a correct checksum.
Bytes icmpMessage(uint8_t type, uint8_t code, uint16_t id, uint16_t seq, size_t dataLen = 14) {
  Bytes m(8 + dataLen, 0);
  m[0] = type;
  m[1] = code;
  m[4] = static_cast<uint8_t>(id >> 8);
  m[5] = static_cast<uint8_t>(id);
  m[6] = static_cast<uint8_t>(seq >> 8);
  m[7] = static_cast<uint8_t>(seq);
  // Gives the data bytes differing values, starting at 8 * 7 = 56, so that shifted or lost data is
  // noticed.
  for (size_t i = 8; i < m.size(); ++i) m[i] = static_cast<uint8_t>(i * 7);
  // Taken while bytes 2 and 3 are still zero. Once the result is stored high byte first, the sum
  // over the whole message is 0, which is how the tests below verify a checksum.
  const uint16_t sum = internetChecksum(m.data(), m.size());
  m[2] = static_cast<uint8_t>(sum >> 8);
  m[3] = static_cast<uint8_t>(sum);
  return m;
}

// IPv4 header of `ihlWords` words (options zero) + payload.
Bytes ipDatagram(const Bytes& payload, uint8_t ihlWords = 5, uint8_t proto = IPPROTO_ICMP,
                 uint8_t version = 4) {
  // The header length counts words of 4 bytes: 5 gives 20 bytes and first byte 0x45, 15 gives 60
  // bytes. Total length and header checksum stay zero, and the cases below still expect such
  // datagrams to be accepted, so these parsers go by the size they are given.
  Bytes d(ihlWords * 4u, 0);
  d[0] = static_cast<uint8_t>(version << 4 | ihlWords);
  d[8] = 64;
  d[9] = proto;
  d.insert(d.end(), payload.begin(), payload.end());
  return d;
}

// `n` must not exceed the size of `b`; nothing checks it.
Bytes prefix(const Bytes& b, size_t n) {
  return Bytes(b.begin(), b.begin() + static_cast<ptrdiff_t>(n));
}

// An ICMP error of `type` quoting `quotedDatagram`.
Bytes icmpError(uint8_t type, const Bytes& quotedDatagram) {
  // Code and checksum stay zero. The quote starts 28 bytes into the result, after 20 of outer
  // header and 8 of error header.
  Bytes e(8, 0);
  e[0] = type;
  e.insert(e.end(), quotedDatagram.begin(), quotedDatagram.end());
  return ipDatagram(e);
}

// ---------------------------------------------------------------------------

struct OffsetCase {
  const char* name;
  Bytes datagram;
  // 0 stands for a refusal. It cannot be mistaken for an offset, as an IPv4 header has at least 20
  // bytes.
  size_t expected;
};

class IcmpOffsetTest : public ::testing::TestWithParam<OffsetCase> {};

TEST_P(IcmpOffsetTest, ChecksEveryLengthBeforeTrustingIt) {
  const auto& c = GetParam();
  EXPECT_EQ(icmpOffset(c.datagram.data(), c.datagram.size()), c.expected);
}

const Bytes kEcho = icmpMessage(kEchoReply, 0, 1, 1);

// The plain datagram is 20 + 22 = 42 bytes. Cut to 19 it lacks one byte of the IPv4 header, cut to
// 27 one byte of the 8-byte ICMP header behind it.
INSTANTIATE_TEST_SUITE_P(
    Datagrams, IcmpOffsetTest,
    ::testing::Values(OffsetCase{"Plain", ipDatagram(kEcho), 20},
                      OffsetCase{"ZeroLength", Bytes{}, 0},
                      OffsetCase{"TruncatedHeader", prefix(ipDatagram(kEcho), 19), 0},
                      OffsetCase{"HeaderWithoutIcmp", prefix(ipDatagram(kEcho), 27), 0},
                      OffsetCase{"Ihl15Truncated",
                                 [] {
                                   auto d = ipDatagram(kEcho);
                                   // Claims a header of 60 bytes where the whole datagram has 42.
                                   d[0] = 0x4F;
                                   return d;
                                 }(),
                                 0},
                      OffsetCase{"Ihl15WithOptions", ipDatagram(kEcho, 15), 60},
                      OffsetCase{"IhlBelowFive",
                                 [] {
                                   auto d = ipDatagram(kEcho);
                                   // Claims 4 words, 16 bytes, which is less than the fixed part
                                   // of an IPv4 header.
                                   d[0] = 0x44;
                                   return d;
                                 }(),
                                 0},
                      OffsetCase{"Version6", ipDatagram(kEcho, 5, IPPROTO_ICMP, 6), 0},
                      OffsetCase{"NotIcmp", ipDatagram(kEcho, 5, IPPROTO_UDP), 0}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// ---------------------------------------------------------------------------

struct ForwardCase {
  const char* name;
  Bytes datagram;
  bool forwarded;
};

class ForwardableTest : public ::testing::TestWithParam<ForwardCase> {};

// An error is judged by two parses, its own headers and then the datagram it quotes, so the cases
// spoil either the outer or the quoted one.
TEST_P(ForwardableTest, OnlyEchoRepliesAndReportsAboutEchoRequests) {
  const auto& c = GetParam();
  EXPECT_EQ(isForwardable(c.datagram.data(), c.datagram.size()), c.forwarded);
}

// Keeps 28 bytes, the IPv4 header and the first 8 of the ICMP message, the least a router quotes.
// The quoted checksum still covers the data cut away, so it cannot be verified from the quote.
const Bytes kQuotedEcho = ipDatagram(prefix(icmpMessage(kEchoRequest, 0, 9, 1), 8));

// An 8-byte quote of zeros has type 0 and so reads as an echo reply, not a request. A quote cut to
// 24 bytes leaves 4 of the 8 ICMP bytes. The redirect is refused although its quote is good: the
// outer type decides first what can be forwarded.
INSTANTIATE_TEST_SUITE_P(
    Datagrams, ForwardableTest,
    ::testing::Values(
        ForwardCase{"EchoReply", ipDatagram(kEcho), true},
        ForwardCase{"EchoReplyBadCode", ipDatagram(icmpMessage(kEchoReply, 1, 1, 1)), false},
        ForwardCase{"EchoRequest", ipDatagram(icmpMessage(kEchoRequest, 0, 1, 1)), false},
        ForwardCase{"Timestamp", ipDatagram(icmpMessage(13, 0, 1, 1)), false},
        ForwardCase{"TimeExceededAboutEcho", icmpError(kTimeExceeded, kQuotedEcho), true},
        ForwardCase{"UnreachableAboutEcho", icmpError(kDestinationUnreachable, kQuotedEcho), true},
        ForwardCase{"RedirectAboutEcho", icmpError(5, kQuotedEcho), false},
        ForwardCase{"TimeExceededAboutUdp",
                    icmpError(kTimeExceeded, ipDatagram(Bytes(8, 0), 5, IPPROTO_UDP)), false},
        ForwardCase{"TimeExceededAboutEchoReply", icmpError(kTimeExceeded, ipDatagram(Bytes(8, 0))),
                    false},
        ForwardCase{"BadQuotedHeaderIhl15",
                    [] {
                      auto q = kQuotedEcho;
                      // The quoted header now claims 60 bytes while 28 are there; the outer header
                      // remains sound.
                      q[0] = 0x4F;
                      return icmpError(kTimeExceeded, q);
                    }(),
                    false},
        ForwardCase{"QuoteCutShort", icmpError(kTimeExceeded, prefix(kQuotedEcho, 24)), false},
        ForwardCase{"NoQuoteAtAll", icmpError(kTimeExceeded, Bytes{}), false}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// ---------------------------------------------------------------------------

TEST(DatagramFromMessage, BuildsTheHeaderARawSocketWouldShow) {
  const Bytes reply = icmpMessage(kEchoReply, 0, 0x1234, 7);
  uint8_t out[kMaxDatagram];
  const size_t n = datagramFromMessage(reply.data(), reply.size(), addr("10.1.2.3"),
                                       addr("10.1.2.4"), 61, std::nullopt, out, sizeof out);
  ASSERT_EQ(n, 20 + reply.size());
  EXPECT_EQ(out[0], 0x45);
  // The total length is written high byte first and covers header and message, 20 + 22 = 42.
  EXPECT_EQ(be16(out + 2), n);
  EXPECT_EQ(out[8], 61);
  EXPECT_EQ(out[9], IPPROTO_ICMP);
  EXPECT_EQ(internetChecksum(out, 20), 0) << "header checksum";
  uint32_t source;
  std::memcpy(&source, out + 12, 4);
  EXPECT_EQ(source, addr("10.1.2.3"));
  EXPECT_EQ(Bytes(out + 20, out + n), reply);
}

TEST(DatagramFromMessage, PutsOurIdentifierBackWithAValidChecksum) {
  // Identifier 0 is a real value to put back, unlike std::nullopt, which asks for no change. Both
  // messages have the same data, so after the replacement they must agree in every byte, checksum
  // included.
  const Bytes ours = icmpMessage(kEchoReply, 0, 0x0000, 3);
  const Bytes kernels = icmpMessage(kEchoReply, 0, 0xBEEF, 3);  // as the kernel gave it
  uint8_t out[256];
  const size_t n =
      datagramFromMessage(kernels.data(), kernels.size(), 0, 0, 64, 0x0000, out, sizeof out);
  ASSERT_EQ(n, 20 + ours.size());
  EXPECT_EQ(Bytes(out + 20, out + n), ours);
  EXPECT_EQ(internetChecksum(out + 20, n - 20), 0);
}

// Identifier 1 is passed in, yet the request keeps 0xBEEF: the replacement applies to echo
// replies.
TEST(DatagramFromMessage, LeavesOtherTypesAsTheyCame) {
  const Bytes request = icmpMessage(kEchoRequest, 0, 0xBEEF, 3);
  uint8_t out[256];
  const size_t n =
      datagramFromMessage(request.data(), request.size(), 0, 0, 64, 0x0001, out, sizeof out);
  EXPECT_EQ(Bytes(out + 20, out + n), request);
}

TEST(DatagramFromMessage, RefusesWhatCannotBeADatagram) {
  const Bytes reply = icmpMessage(kEchoReply, 0, 1, 1);
  uint8_t out[64];
  // Refused are messages below the 8 bytes of an ICMP header, a buffer of 27 bytes where 20 + 8 is
  // the least, and a null message.
  EXPECT_EQ(datagramFromMessage(reply.data(), 7, 0, 0, 64, std::nullopt, out, sizeof out), 0u);
  EXPECT_EQ(datagramFromMessage(reply.data(), 0, 0, 0, 64, std::nullopt, out, sizeof out), 0u);
  EXPECT_EQ(datagramFromMessage(reply.data(), reply.size(), 0, 0, 64, std::nullopt, out, 27), 0u);
  EXPECT_EQ(datagramFromMessage(nullptr, 8, 0, 0, 64, std::nullopt, out, sizeof out), 0u);
  // Cut to the room there is, like recv into a short buffer; the header
  // still tells the whole length.
  const size_t n = datagramFromMessage(reply.data(), reply.size(), 0, 0, 64, std::nullopt, out, 30);
  // 30 bytes hold the header and the first 10 of the message, while the length field still says
  // 42.
  EXPECT_EQ(n, 30u);
  EXPECT_EQ(be16(out + 2), 20 + reply.size());
}

// ---------------------------------------------------------------------------

// A control buffer as recvmsg() fills it.
class Control {
 public:
  // Appends one entry and returns the object, so that calls can be chained. `size` may be smaller
  // than the value to store only its first bytes; it must not be larger, since that many bytes are
  // read from `value`.
  template <class T>
  Control& add(int level, int type, const T& value, size_t size = sizeof(T)) {
    const size_t at = bytes_.size();
    // CMSG_SPACE includes the padding that aligns the next entry, while cmsg_len leaves it out.
    // For an int on 64-bit Linux that is 24 bytes of space and a length of 20.
    bytes_.resize(at + CMSG_SPACE(size), 0);
    cmsghdr header{};
    header.cmsg_len = CMSG_LEN(size);
    header.cmsg_level = level;
    header.cmsg_type = type;
    // Copied rather than written through a cmsghdr pointer, so the alignment of the vector's bytes
    // does not matter.
    std::memcpy(bytes_.data() + at, &header, sizeof header);
    std::memcpy(bytes_.data() + at + CMSG_LEN(0), &value, size);
    return *this;
  }
  Bytes& bytes() { return bytes_; }

 private:
  Bytes bytes_;
};

// The kernel puts the offender's address directly behind the extended error, and this struct
// reproduces that layout.
struct ErrWithOffender {
  sock_extended_err ee;
  sockaddr_in offender;
};

ErrWithOffender icmpErr(uint8_t type, uint8_t code, const char* offender,
                        uint8_t origin = SO_EE_ORIGIN_ICMP) {
  ErrWithOffender e{};
  e.ee.ee_errno = EHOSTUNREACH;
  e.ee.ee_origin = origin;
  e.ee.ee_type = type;
  e.ee.ee_code = code;
  e.offender.sin_family = AF_INET;
  e.offender.sin_addr.s_addr = addr(offender);
  return e;
}

TEST(ParseControl, ReadsTtlLocalAddressAndTheExtendedError) {
  in_pktinfo pktinfo{};
  pktinfo.ipi_addr.s_addr = addr("10.0.0.1");
  Control c;
  // The literal 57 is an int, the type in which the kernel delivers IP_TTL. With three entries in
  // a row, the parser must step over the padding correctly to reach the later ones.
  c.add(IPPROTO_IP, IP_TTL, 57)
      .add(IPPROTO_IP, IP_PKTINFO, pktinfo)
      .add(IPPROTO_IP, IP_RECVERR, icmpErr(kTimeExceeded, 0, "10.0.0.254"));
  const ControlInfo info = parseControl(c.bytes().data(), c.bytes().size());
  EXPECT_EQ(info.ttl, 57);
  EXPECT_EQ(info.localAddr, addr("10.0.0.1"));
  ASSERT_TRUE(info.hasError);
  EXPECT_EQ(info.origin, SO_EE_ORIGIN_ICMP);
  EXPECT_EQ(info.type, kTimeExceeded);
  EXPECT_EQ(info.offender, addr("10.0.0.254"));
}

// Starts from one good TTL entry and spoils a single length each time, so a TTL in the result
// means that a bad length was believed.
TEST(ParseControl, StopsAtEveryLengthThatDoesNotFit) {
  Control good;
  good.add(IPPROTO_IP, IP_TTL, 57);
  Bytes& b = good.bytes();
  EXPECT_FALSE(parseControl(b.data(), 0).ttl) << "zero length";
  EXPECT_FALSE(parseControl(b.data(), sizeof(cmsghdr) - 1).ttl) << "truncated header";
  EXPECT_FALSE(parseControl(b.data(), CMSG_LEN(sizeof(int)) - 1).ttl) << "truncated value";

  Bytes tooLong = b;
  cmsghdr h;
  std::memcpy(&h, tooLong.data(), sizeof h);
  // One more than the buffer holds, padding included.
  h.cmsg_len = tooLong.size() + 1;
  std::memcpy(tooLong.data(), &h, sizeof h);
  EXPECT_FALSE(parseControl(tooLong.data(), tooLong.size()).ttl) << "cmsg_len past the end";

  Bytes tooShort = b;
  // `h` still holds the level and type of the good entry, so the length is all that is wrong. A
  // cmsg_len below the header size could also keep a parser from moving forward.
  h.cmsg_len = sizeof(cmsghdr) - 1;
  std::memcpy(tooShort.data(), &h, sizeof h);
  EXPECT_FALSE(parseControl(tooShort.data(), tooShort.size()).ttl) << "cmsg_len below a header";
  EXPECT_FALSE(parseControl(nullptr, 64).ttl);
}

TEST(ParseControl, AnErrorWithoutRoomForTheOffenderHasNone) {
  Control c;
  // Stores only the sock_extended_err. The error must still be reported, and no offender may be
  // read from the bytes that follow.
  c.add(IPPROTO_IP, IP_RECVERR, icmpErr(kTimeExceeded, 0, "10.0.0.254"), sizeof(sock_extended_err));
  const ControlInfo info = parseControl(c.bytes().data(), c.bytes().size());
  EXPECT_TRUE(info.hasError);
  EXPECT_FALSE(info.offender);
}

// ---------------------------------------------------------------------------

ErrorReport report(const ControlInfo& control, const Bytes& quoted) {
  // `r.quoted` points into the caller's vector, which must live as long as the report. Identifier
  // and original length keep their defaults unless a test sets them.
  ErrorReport r;
  r.control = control;
  r.originalDestination = addr("10.9.0.2");
  r.localAddr = addr("10.1.0.1");
  r.quoted = quoted.data();
  r.quotedLen = quoted.size();
  return r;
}

ControlInfo errorControl(uint8_t type, uint8_t code, uint8_t origin = SO_EE_ORIGIN_ICMP) {
  ControlInfo c;
  c.hasError = true;
  c.origin = origin;
  c.type = type;
  c.code = code;
  c.offender = addr("10.5.0.1");
  c.ttl = 63;
  return c;
}

TEST(DatagramFromErrorReport, RebuildsTheRoutersTimeExceeded) {
  const Bytes sent = icmpMessage(kEchoRequest, 0, 0x0000, 1, 14);    // what we sent
  const Bytes quoted = icmpMessage(kEchoRequest, 0, 0xBEEF, 1, 14);  // as the kernel sent it
  ErrorReport r = report(errorControl(kTimeExceeded, 0), quoted);
  // The quoted header has to state the full length sent, 20 + 22 = 42, although only 8 bytes of
  // the message follow it.
  r.originalLength = sent.size();
  r.identifier = 0x0000;
  uint8_t out[64];
  const size_t n = datagramFromErrorReport(r, out, sizeof out);
  // 20 outer header, 8 error header, 20 quoted header and 8 quoted message bytes make 56.
  ASSERT_EQ(n, 56u) << "longer than the 42 of an echo reply";
  EXPECT_EQ(icmpOffset(out, n), 20u);
  EXPECT_TRUE(isForwardable(out, n));
  EXPECT_EQ(internetChecksum(out, 20), 0);
  // The error checksum covers what follows the outer header: 8 + 20 + 8 = 36 bytes.
  EXPECT_EQ(internetChecksum(out + 20, 36), 0) << "error checksum";
  EXPECT_EQ(out[8], 63);
  uint32_t a;
  std::memcpy(&a, out + 12, 4);
  EXPECT_EQ(a, addr("10.5.0.1")) << "from the router";
  std::memcpy(&a, out + 16, 4);
  EXPECT_EQ(a, addr("10.1.0.1"));
  EXPECT_EQ(out[20], kTimeExceeded);
  // The quoted IPv4 header begins after 20 + 8 bytes. Its source is our local address and its
  // destination the original one, whereas the outer header runs from the router to us.
  const uint8_t* q = out + 28;
  EXPECT_EQ(internetChecksum(q, 20), 0) << "quoted header checksum";
  EXPECT_EQ(be16(q + 2), 20 + sent.size());
  std::memcpy(&a, q + 12, 4);
  EXPECT_EQ(a, addr("10.1.0.1"));
  std::memcpy(&a, q + 16, 4);
  EXPECT_EQ(a, addr("10.9.0.2"));
  // The report held the message with 0xBEEF, so both the identifier and the checksum must have
  // been turned back to match these bytes.
  EXPECT_EQ(Bytes(q + 20, q + 28), Bytes(sent.begin(), sent.begin() + 8))
      << "our own first 8 bytes, identifier and checksum as we sent them";
}

// `quotedLen` and `cap` are the lengths the function is told, not those of the real buffers.
struct RefusedReport {
  const char* name;
  ControlInfo control;
  size_t quotedLen;
  size_t cap;
};

class ErrorReportRefusal : public ::testing::TestWithParam<RefusedReport> {};

TEST_P(ErrorReportRefusal, GivesNoDatagram) {
  const auto& c = GetParam();
  const Bytes quoted = icmpMessage(kEchoRequest, 0, 1, 1);
  ErrorReport r = report(c.control, quoted);
  // The vector keeps its 22 bytes while the report claims 22 or fewer, so a case never makes the
  // function read past the end.
  r.quotedLen = c.quotedLen;
  uint8_t out[128];
  EXPECT_EQ(datagramFromErrorReport(r, out, c.cap), 0u);
}

// Only the point under test is wrong in each case, except that an empty ControlInfo lacks
// everything. A quote of 7 is one short of the ICMP header, and 55 is one short of the 56 bytes of
// a rebuilt error.
INSTANTIATE_TEST_SUITE_P(
    Reports, ErrorReportRefusal,
    ::testing::Values(RefusedReport{"LocalError", errorControl(0, 0, SO_EE_ORIGIN_LOCAL), 22, 128},
                      RefusedReport{"NoError", ControlInfo{}, 22, 128},
                      RefusedReport{"NoOffender",
                                    [] {
                                      auto c = errorControl(kTimeExceeded, 0);
                                      c.offender.reset();
                                      return c;
                                    }(),
                                    22, 128},
                      RefusedReport{"NotAnErrorType", errorControl(kEchoReply, 0), 22, 128},
                      RefusedReport{"QuoteShorterThan8", errorControl(kTimeExceeded, 0), 7, 128},
                      RefusedReport{"ZeroLengthQuote", errorControl(kDestinationUnreachable, 1), 0,
                                    128},
                      RefusedReport{"NoRoom", errorControl(kTimeExceeded, 0), 22, 55}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST(DatagramFromErrorReport, CarriesTheNextHopMtuOfFragmentationNeeded) {
  // Type 3 with code 4 is fragmentation needed, the one unreachable code whose error header
  // carries an MTU.
  ControlInfo c = errorControl(kDestinationUnreachable, 4);
  c.info = 1400;
  const Bytes quoted = icmpMessage(kEchoRequest, 0, 1, 1);
  uint8_t out[64];
  ASSERT_EQ(datagramFromErrorReport(report(c, quoted), out, sizeof out), 56u);
  // The MTU sits in bytes 6 and 7 of the ICMP header, hence 20 + 6 = 26. It must be in place
  // before the checksum is taken, which the next check confirms.
  EXPECT_EQ(be16(out + 26), 1400);
  EXPECT_EQ(internetChecksum(out + 20, 36), 0);
}

}  // namespace
