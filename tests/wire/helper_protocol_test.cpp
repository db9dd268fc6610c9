// The records between Netsonde and its ICMP helper. The helper holds a
// capability, so what it accepts is the whole of what it can be made to do.
#include "platform/wire/icmp_helper_protocol.h"

#include <gtest/gtest.h>
#include <arpa/inet.h>

#include <vector>

namespace {

using namespace platform::helper;
using Bytes = std::vector<uint8_t>;

// The buffer has exactly the room the record needs. When encode() refuses, it returns 0 and the
// record comes back empty.
Bytes record(uint8_t kind, uint32_t argument, const Bytes& payload = {}) {
  Bytes out(kHeaderSize + payload.size());
  const size_t n = encode(kind, argument, payload.data(), payload.size(), out.data(), out.size());
  out.resize(n);
  return out;
}

// An ICMP message, by default an echo request of 22 bytes. Its checksum stays zero, and the
// request checks below accept it so. The tests on len allow messages too short to hold a type or a
// code.
Bytes echo(uint8_t type = 8, uint8_t code = 0, size_t len = 22) {
  Bytes m(len, 0);
  if (len > 0) m[0] = type;
  if (len > 1) m[1] = code;
  return m;
}

TEST(HelperRecord, EncodesAndDecodesBothWays) {
  const Bytes payload = echo();
  const Bytes r = record(kSendTo, inet_addr("10.0.0.7"), payload);
  ASSERT_EQ(r.size(), kHeaderSize + payload.size());
  EXPECT_EQ(r[0], kVersion);
  // The payload's length stands in bytes 2 and 3, high byte first.
  EXPECT_EQ(r[2] << 8 | r[3], 22);
  const auto m = decode(r.data(), r.size());
  ASSERT_TRUE(m);
  EXPECT_EQ(m->kind, kSendTo);
  EXPECT_EQ(m->argument, inet_addr("10.0.0.7"));
  EXPECT_EQ(Bytes(m->payload, m->payload + m->payloadLen), payload);
}

// In turn: a payload that overruns the buffer once the header is added, a buffer too small for the
// header alone, a null payload with a length, and a length one above what 16 bits can hold. The
// last one claims far more than `big` has, so it must be refused before anything is copied.
TEST(HelperRecord, EncodeRefusesWhatDoesNotFit) {
  uint8_t out[16];
  const Bytes big(9, 0);
  EXPECT_EQ(encode(kSend, 0, big.data(), big.size(), out, sizeof out), 0u);
  EXPECT_EQ(encode(kSend, 0, nullptr, 0, out, 7), 0u);
  EXPECT_EQ(encode(kSend, 0, nullptr, 3, out, sizeof out), 0u);
  EXPECT_EQ(encode(kSend, 0, big.data(), 0x10000, out, sizeof out), 0u);
}

struct DecodeCase {
  const char* name;
  Bytes record;
};

class DecodeRefusal : public ::testing::TestWithParam<DecodeCase> {};

// The same bytes go to all three functions, so a wrong frame is refused whatever kind it names.
TEST_P(DecodeRefusal, TrustsNoLengthItWasNotGiven) {
  const auto& c = GetParam();
  EXPECT_FALSE(decode(c.record.data(), c.record.size()));
  EXPECT_FALSE(validateRequest(c.record.data(), c.record.size()));
  EXPECT_FALSE(validateDatagram(c.record.data(), c.record.size()));
}

// Changes the length field only and leaves the payload as it is. For a payload of 22 bytes, 23 and
// 21 are each one off, and 0xFFFF is the largest the field can say.
Bytes withLength(Bytes r, uint16_t length) {
  r[2] = static_cast<uint8_t>(length >> 8);
  r[3] = static_cast<uint8_t>(length);
  return r;
}

// The empty record may have a null data pointer, so its size has to be checked before any byte is
// read.
INSTANTIATE_TEST_SUITE_P(
    Records, DecodeRefusal,
    ::testing::Values(DecodeCase{"ZeroLength", {}},
                      DecodeCase{"TruncatedHeader", [] { auto r = record(kBind, 1); r.resize(7); return r; }()},
                      DecodeCase{"BadVersion", [] { auto r = record(kBind, 1); r[0] = 2; return r; }()},
                      DecodeCase{"LengthSaysMore", withLength(record(kSend, 0, echo()), 23)},
                      DecodeCase{"LengthSaysLess", withLength(record(kSend, 0, echo()), 21)},
                      DecodeCase{"LengthHuge", withLength(record(kSend, 0, echo()), 0xFFFF)}),
    [](const auto& info) { return std::string(info.param.name); });

struct RequestCase {
  const char* name;
  Bytes record;
  bool accepted;
};

class RequestValidation : public ::testing::TestWithParam<RequestCase> {};

TEST_P(RequestValidation, AcceptsOnlyEchoRequestsAndSocketSetup) {
  const auto& c = GetParam();
  EXPECT_EQ(validateRequest(c.record.data(), c.record.size()).has_value(), c.accepted);
}

// The refused cases sit just outside the accepted ones: a TTL of 1 to 255 passes, 0 and 256 do
// not; a message of 8 bytes up to kMaxEchoMessage passes, one byte either way does not. kSend must
// leave the address zero, while kSendTo carries one. The names become parts of test names, so they
// must be unique and free of blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Requests, RequestValidation,
    ::testing::Values(
        RequestCase{"Bind", record(kBind, inet_addr("10.0.0.1")), true},
        RequestCase{"BindWithPayload", record(kBind, 0, echo()), false},
        RequestCase{"Connect", record(kConnect, inet_addr("10.0.0.2")), true},
        RequestCase{"ConnectWithPayload", record(kConnect, 0, Bytes(1, 0)), false},
        RequestCase{"TtlOne", record(kSetTtl, 1), true},
        RequestCase{"Ttl255", record(kSetTtl, 255), true},
        RequestCase{"TtlZero", record(kSetTtl, 0), false},
        RequestCase{"Ttl256", record(kSetTtl, 256), false},
        RequestCase{"TtlWithPayload", record(kSetTtl, 5, Bytes(4, 0)), false},
        RequestCase{"SendEcho", record(kSend, 0, echo()), true},
        RequestCase{"SendEchoSmallest", record(kSend, 0, echo(8, 0, 8)), true},
        RequestCase{"SendEchoLargest", record(kSend, 0, echo(8, 0, kMaxEchoMessage)), true},
        RequestCase{"SendEchoTooLong", record(kSend, 0, echo(8, 0, kMaxEchoMessage + 1)), false},
        RequestCase{"SendEchoTooShort", record(kSend, 0, echo(8, 0, 7)), false},
        RequestCase{"SendEmpty", record(kSend, 0), false},
        RequestCase{"SendWithAddress", record(kSend, inet_addr("10.0.0.2"), echo()), false},
        RequestCase{"SendEchoReply", record(kSend, 0, echo(0)), false},
        RequestCase{"SendTimestamp", record(kSend, 0, echo(13)), false},
        RequestCase{"SendUnreachable", record(kSendTo, inet_addr("10.0.0.2"), echo(3, 1)), false},
        RequestCase{"SendEchoCode1", record(kSend, 0, echo(8, 1)), false},
        RequestCase{"SendToEcho", record(kSendTo, inet_addr("10.0.0.2"), echo()), true},
        RequestCase{"ReadyFromGui", record(kReady, 0), false},
        RequestCase{"ResultFromGui", record(kResult, 0), false},
        RequestCase{"DatagramFromGui", record(kDatagram, 0, echo()), false},
        RequestCase{"UnknownKind", record(9, 0), false}),
    [](const auto& info) { return std::string(info.param.name); });

// An IPv4 header of 20 bytes (0x45: version 4, five words of four bytes) with protocol 1, ICMP,
// before 22 zero bytes, whose type 0 is an echo reply.
Bytes ipEchoReply() {
  Bytes d(20 + 22, 0);
  d[0] = 0x45;
  d[9] = 1;
  return d;
}

TEST(HelperDatagram, AcceptsASoundDatagramOnly) {
  const Bytes good = record(kDatagram, 0, ipEchoReply());
  const auto m = validateDatagram(good.data(), good.size());
  ASSERT_TRUE(m);
  EXPECT_EQ(m->payloadLen, 42u);

  const Bytes wrongKind = record(kResult, 0, ipEchoReply());
  EXPECT_FALSE(validateDatagram(wrongKind.data(), wrongKind.size()));
  Bytes ihl15 = ipEchoReply();
  // Fifteen words make a header of 60 bytes, more than the 42 the datagram has.
  ihl15[0] = 0x4F;
  const Bytes badHeader = record(kDatagram, 0, ihl15);
  EXPECT_FALSE(validateDatagram(badHeader.data(), badHeader.size()));
  const Bytes empty = record(kDatagram, 0);
  EXPECT_FALSE(validateDatagram(empty.data(), empty.size()));
}

}  // namespace
