// The records between Netsonde and its ICMP helper. The helper holds a
// capability, so what it accepts is the whole of what it can be made to do.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/wire/icmp_helper_protocol.h"

namespace {

using namespace platform::helper;
using Bytes = std::vector<uint8_t>;

// Builds a record through encode itself. When encode refuses it returns 0, and the result is then
// an empty vector. Endpoint defaults to 1 because requests with endpoint 0 are refused.
Bytes record(uint8_t kind, uint32_t argument, const Bytes& payload = {}, uint16_t endpoint = 1,
             uint16_t tag = 7) {
  Message m;
  m.kind = kind;
  m.endpoint = endpoint;
  m.tag = tag;
  m.argument = argument;
  m.payload = payload.data();
  m.payloadLen = payload.size();
  Bytes out(kHeaderSize + payload.size());
  out.resize(encode(m, out.data(), out.size()));
  return out;
}

// A kEcho payload: time to live, flags, identifier, sequence, data.
Bytes order(size_t dataLen, uint8_t ttl = 5, uint8_t flags = 0) {
  // The prefix is 6 bytes: identifier 0x1234 and sequence 9, high byte first, after the two single
  // bytes. order(14) is therefore 20 bytes long, and order(0) is the shortest complete payload.
  Bytes p = {ttl, flags, 0x12, 0x34, 0x00, 0x09};
  for (size_t i = 0; i < dataLen; ++i) p.push_back(static_cast<uint8_t>(i));
  return p;
}

TEST(HelperRecord, EncodesAndDecodesBothWays) {
  const Bytes payload = order(14);
  // Endpoint and tag are made of four different bytes, so swapped bytes or swapped fields would
  // show. The address stays in network byte order, as inet_addr returns it.
  const Bytes r = record(kEcho, inet_addr("10.0.0.7"), payload, 0x0203, 0x0405);
  ASSERT_EQ(r.size(), kHeaderSize + payload.size());
  EXPECT_EQ(r[0], kVersion);
  // The length field counts the payload alone, 6 + 14 = 20, without the record header.
  EXPECT_EQ(r[2] << 8 | r[3], 20);
  const auto m = decode(r.data(), r.size());
  ASSERT_TRUE(m);
  EXPECT_EQ(m->kind, kEcho);
  EXPECT_EQ(m->endpoint, 0x0203);
  EXPECT_EQ(m->tag, 0x0405);
  EXPECT_EQ(m->argument, inet_addr("10.0.0.7"));
  EXPECT_EQ(Bytes(m->payload, m->payload + m->payloadLen), payload);
  const EchoOrder o = echoOrder(*m);
  EXPECT_EQ(o.ttl, 5);
  EXPECT_EQ(o.identifier, 0x1234);
  EXPECT_EQ(o.sequence, 9);
  EXPECT_EQ(Bytes(o.data, o.data + o.dataLen), Bytes(payload.begin() + 6, payload.end()));
}

// Covers a payload that overruns the buffer, a buffer one byte short of the bare header, a null
// payload with a length, and a length beyond the field.
TEST(HelperRecord, EncodeRefusesWhatDoesNotFit) {
  uint8_t out[20];
  const Bytes big(9, 0);
  Message m;
  m.kind = kEcho;
  m.payload = big.data();
  m.payloadLen = big.size();
  EXPECT_EQ(encode(m, out, sizeof out), 0u);
  m.payloadLen = 0;
  EXPECT_EQ(encode(m, out, kHeaderSize - 1), 0u);
  m.payload = nullptr;
  m.payloadLen = 3;
  EXPECT_EQ(encode(m, out, sizeof out), 0u);
  m.payload = big.data();
  // 0x10000 needs 17 bits and would read as 0 in the two-byte length field. `big` holds only 9
  // bytes, so encode has to refuse before it copies anything.
  m.payloadLen = 0x10000;
  EXPECT_EQ(encode(m, out, sizeof out), 0u);
}

struct DecodeCase {
  const char* name;
  Bytes record;
};

class DecodeRefusal : public ::testing::TestWithParam<DecodeCase> {};

// Bad framing must be refused by decode and by both validators, whichever direction a record
// travels, so each case goes through all three.
TEST_P(DecodeRefusal, TrustsNoLengthItWasNotGiven) {
  const auto& c = GetParam();
  EXPECT_FALSE(decode(c.record.data(), c.record.size()));
  EXPECT_FALSE(validateRequest(c.record.data(), c.record.size()));
  EXPECT_FALSE(validateDatagram(c.record.data(), c.record.size()));
}

// Overwrites only the length field and leaves the payload as it is. With order(14) the true value
// is 20, so 19 and 21 are the nearest wrong ones on either side.
Bytes withLength(Bytes r, uint16_t length) {
  r[2] = static_cast<uint8_t>(length >> 8);
  r[3] = static_cast<uint8_t>(length);
  return r;
}

// The last argument turns `name` into part of the test's name, so names must be unique and made of
// letters and digits, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(
    Records, DecodeRefusal,
    ::testing::Values(DecodeCase{"ZeroLength", {}},
                      DecodeCase{"TruncatedHeader",
                                 [] {
                                   auto r = record(kBind, 1);
                                   r.resize(11);
                                   return r;
                                 }()},
                      DecodeCase{"OldVersion",
                                 [] {
                                   auto r = record(kBind, 1);
                                   r[0] = 1;
                                   return r;
                                 }()},
                      DecodeCase{"LengthSaysMore", withLength(record(kEcho, 0, order(14)), 21)},
                      DecodeCase{"LengthSaysLess", withLength(record(kEcho, 0, order(14)), 19)},
                      DecodeCase{"LengthHuge", withLength(record(kEcho, 0, order(14)), 0xFFFF)}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// The names serve as test names, and `accepted` says whether validateRequest should return a
// message or nothing.
struct RequestCase {
  const char* name;
  Bytes record;
  bool accepted;
};

class RequestValidation : public ::testing::TestWithParam<RequestCase> {};

TEST_P(RequestValidation, AcceptsOnlyEchoOrdersAndEndpointSetup) {
  const auto& c = GetParam();
  EXPECT_EQ(validateRequest(c.record.data(), c.record.size()).has_value(), c.accepted);
}

// Limits are tried on both sides: a payload of 5 bytes is one short of the echo prefix and
// order(0) just completes it; kMaxEchoData is accepted and one byte more is not. Several accepted
// echo orders carry address 0, so validateRequest does not judge the destination;
// isRefusedDestination is tested for that below. Ready, result and datagram records are refused as
// requests.
INSTANTIATE_TEST_SUITE_P(
    Requests, RequestValidation,
    ::testing::Values(
        RequestCase{"Open", record(kOpen, 0), true},
        RequestCase{"OpenEndpointZero", record(kOpen, 0, {}, 0), false},
        RequestCase{"OpenWithArgument", record(kOpen, 1), false},
        RequestCase{"OpenWithPayload", record(kOpen, 0, Bytes(1, 0)), false},
        RequestCase{"Bind", record(kBind, inet_addr("10.0.0.1")), true},
        RequestCase{"BindWithPayload", record(kBind, 0, order(0)), false},
        RequestCase{"Connect", record(kConnect, inet_addr("10.0.0.2")), true},
        RequestCase{"ConnectWithPayload", record(kConnect, 0, Bytes(1, 0)), false},
        RequestCase{"EchoNoData", record(kEcho, 0, order(0)), true},
        RequestCase{"EchoLargest", record(kEcho, inet_addr("10.0.0.2"), order(kMaxEchoData)), true},
        RequestCase{"EchoTooLong", record(kEcho, 0, order(kMaxEchoData + 1)), false},
        RequestCase{"EchoShortPrefix", record(kEcho, 0, Bytes(5, 0)), false},
        RequestCase{"EchoEmpty", record(kEcho, 0), false},
        RequestCase{"EchoResultOnData", record(kEcho, 0, order(4, 5, kResultOnData)), true},
        RequestCase{"EchoUnknownFlag", record(kEcho, 0, order(4, 5, 2)), false},
        RequestCase{"EchoEndpointZero", record(kEcho, 0, order(4), 0), false},
        RequestCase{"ReadyFromGui", record(kReady, 0), false},
        RequestCase{"ResultFromGui", record(kResult, 0), false},
        RequestCase{"DatagramFromGui", record(kDatagram, 0, order(20)), false},
        RequestCase{"UnknownKind", record(9, 0), false}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

Bytes ipEchoReply() {
  // An IPv4 header of 20 bytes and an ICMP message of 22, which is 8 of header and 14 of data. The
  // zero fill already makes the ICMP type 0, an echo reply, so only version with header length and
  // the protocol need setting.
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
  // 0x4F claims 15 words, a 60-byte header, in a datagram of 42 bytes.
  ihl15[0] = 0x4F;
  const Bytes badHeader = record(kDatagram, 0, ihl15);
  EXPECT_FALSE(validateDatagram(badHeader.data(), badHeader.size()));
  const Bytes empty = record(kDatagram, 0);
  EXPECT_FALSE(validateDatagram(empty.data(), empty.size()));
}

// Keeps the bit pattern of a negative result, so that -4095 ends up as 0xFFFFF001 in the unsigned
// argument of the record.
int32_t asArgument(int32_t result) {
  uint32_t argument;
  std::memcpy(&argument, &result, 4);
  return static_cast<int32_t>(argument);
}

TEST(HelperDatagram, AFailureRecordCarriesAnErrnoAndNothingElse) {
  struct Case {
    const char* what;
    Bytes record;
    bool accepted;
  };
  // Accepted arguments run from -4095 to -1 when read as signed. Zero and positive values are
  // refused here, so a success or a byte count is no valid record of this kind.
  const Case cases[] = {
      {"no route", record(kResult, asArgument(-ENETUNREACH)), true},
      {"the largest errno", record(kResult, asArgument(-4095)), true},
      {"beyond any errno", record(kResult, asArgument(-4096)), false},
      {"a success", record(kResult, 0), false},
      {"a byte count", record(kResult, 22), false},
      {"with a payload", record(kResult, asArgument(-EPERM), Bytes(1, 0)), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(validateDatagram(c.record.data(), c.record.size()).has_value(), c.accepted) << c.what;
}

// The two orders differ only in the flags byte, so the difference in resultOnData can come from
// nowhere else.
TEST(HelperEcho, TheOrderSaysWhereItsResultGoes) {
  const Bytes plain = record(kEcho, 0, order(0));
  const Bytes onData = record(kEcho, 0, order(0, 5, kResultOnData));
  EXPECT_FALSE(echoOrder(*decode(plain.data(), plain.size())).resultOnData);
  EXPECT_TRUE(echoOrder(*decode(onData.data(), onData.size())).resultOnData);
}

TEST(HelperDestination, UnicastOnly) {
  const uint32_t broadcasts[] = {inet_addr("10.213.2.255")};
  const struct {
    const char* address;
    bool refused;
  } cases[] = {
      {"0.0.0.0", true},          {"0.1.2.3", true},         {"255.255.255.255", true},
      {"224.0.0.1", true},        {"239.255.255.250", true}, {"240.0.0.1", true},
      {"10.213.2.255", true},     {"10.213.2.1", false},     {"127.0.0.1", false},
      {"223.255.255.254", false}, {"1.0.0.0", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(isRefusedDestination(inet_addr(c.address), broadcasts, 1), c.refused) << c.address;
}

}  // namespace
