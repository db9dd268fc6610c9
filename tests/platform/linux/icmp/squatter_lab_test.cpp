// Two users: one admitted to ICMP ping sockets binds every identifier it
// can once the other's helper runs, and sends probes whose reports reach
// every raw socket of the host. The other user's trace through the helper
// gets exactly its own answers, and the squatter none of them.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/linux/icmp/icmp_helper_endpoint.h"
#include "platform/wire/icmp_parse.h"
#include "tests/netlab/lab.h"
#include "tests/platform/linux/icmp/squat_files.h"

namespace {

using namespace platform;
using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

const Bytes kSecret = {'S', 'E', 'C', 'R', 'E', 'T', '-', 'O', 'N', 'L', 'Y',
                       '-', 'F', 'O', 'R', '-', 'V', 'I', 'C', 'T', 'I', 'M'};

using squat_files::await;
using squat_files::folder;

Bytes echoRequest(uint16_t sequence) {
  Bytes m(8, 0);
  m[0] = icmp::kEchoRequest;
  m[4] = 0x56;
  m[5] = 0x49;
  m[6] = static_cast<uint8_t>(sequence >> 8);
  m[7] = static_cast<uint8_t>(sequence);
  m.insert(m.end(), kSecret.begin(), kSecret.end());
  const uint16_t sum = icmp::internetChecksum(m.data(), m.size());
  m[2] = static_cast<uint8_t>(sum >> 8);
  m[3] = static_cast<uint8_t>(sum);
  return m;
}

// What the endpoint hears within `ms`.
std::vector<Bytes> hear(IcmpEndpoint& e, int ms) {
  std::vector<Bytes> out;
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (out.size() < 1000) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0) break;
    pollfd p{e.pollFd(), POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) != 1) continue;
    Bytes d(2048);
    const ssize_t n = e.recv(d.data(), d.size());
    if (n <= 0) continue;
    d.resize(static_cast<size_t>(n));
    out.push_back(std::move(d));
  }
  return out;
}

// (type, sequence of the echo or of the quoted request, source) of `d`.
struct Heard {
  int type = -1;
  int identifier = -1;
  int sequence = -1;
  uint32_t from = 0;
};
Heard heardOf(const Bytes& d) {
  Heard h;
  const size_t at = icmp::icmpOffset(d.data(), d.size());
  if (at == 0) return h;
  const uint8_t* m = d.data() + at;
  h.type = m[0];
  std::memcpy(&h.from, d.data() + 12, 4);
  const size_t quoted = m[0] == icmp::kEchoReply ? 0 : 8 + (m[8] & 0x0F) * 4u;
  if (at + quoted + 8 > d.size()) return h;
  h.identifier = m[quoted + 4] << 8 | m[quoted + 5];
  h.sequence = m[quoted + 6] << 8 | m[quoted + 7];
  return h;
}

TEST(TwoUsers, ASquatterOfIdentifiersGetsNoneOfTheVictimsAnswersNorSpoilsThem) {
  NETLAB_REQUIRE_LAB();
  int err = 0;
  auto e = IcmpHelperEndpoint::open(&err);
  ASSERT_NE(e, nullptr) << "errno " << err;
  std::ofstream(folder() + "/go") << "go\n";
  const std::string bound = await(folder() + "/bound", 60);
  ASSERT_FALSE(bound.empty()) << "the squatter did not bind";
  size_t squatted = 0, held = 0;
  ASSERT_EQ(std::sscanf(bound.c_str(), "%zu %zu", &squatted, &held), 2) << bound;
  EXPECT_GT(squatted, 1000u) << "it bound many identifiers";
  EXPECT_GE(held, 1u) << "the helper's identifier was held against it";

  const uint32_t dest = ::inet_addr(netlab::env("NETLAB_DEST_IP").c_str());
  const uint32_t routers[] = {::inet_addr(netlab::env("NETLAB_R1_IP").c_str()),
                              ::inet_addr(netlab::env("NETLAB_R2_IP").c_str()),
                              ::inet_addr(netlab::env("NETLAB_R3_IP").c_str())};
  for (int round = 0; round < 3; ++round) {
    for (int hop = 1; hop <= 4; ++hop) {
      const uint16_t sequence = static_cast<uint16_t>(round * 10 + hop);
      ASSERT_EQ(e->setTtl(hop), 0);
      const Bytes request = echoRequest(sequence);
      ASSERT_EQ(e->sendTo(request.data(), request.size(), dest),
                static_cast<ssize_t>(request.size()));
      const std::vector<Bytes> got = hear(*e, 700);
      ASSERT_EQ(got.size(), 1u) << "hop " << hop << ": our answer alone, no forged report";
      const Heard h = heardOf(got[0]);
      EXPECT_EQ(h.type, hop < 4 ? icmp::kTimeExceeded : icmp::kEchoReply) << "hop " << hop;
      EXPECT_EQ(h.from, hop < 4 ? routers[hop - 1] : dest) << "hop " << hop;
      EXPECT_EQ(h.identifier, 0x5649) << "hop " << hop;
      EXPECT_EQ(h.sequence, sequence) << "hop " << hop;
    }
  }
  std::ofstream(folder() + "/stop") << "stop\n";
  EXPECT_EQ(await(folder() + "/stolen", 30), "0") << "echo replies the squatter read";
}

}  // namespace
