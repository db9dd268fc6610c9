// What each probe of a watch gives routers to hash on.
#include "net/watch/watch_flow.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using net::WatchFlow;
using platform::ProbeKind;

// The flows of 3 rounds over 4 hops: how many differ in all, and at one hop.
struct Spread {
  size_t all, atOneHop;
};
Spread spreadOf(ProbeKind kind, WatchFlow flow) {
  std::set<uint16_t> all, atHop2;
  uint64_t serial = 0;
  for (int round = 0; round < 3; ++round)
    for (int hop = 1; hop <= 4; ++hop) {
      const uint16_t f = net::probeFlow(kind, flow, hop, serial++, 50000);
      if (f != 0) {
        EXPECT_GE(f, 50000);
        EXPECT_LT(f, 50000 + net::kFlowPorts);
      }
      all.insert(f);
      if (hop == 2) atHop2.insert(f);
    }
  return {all.size(), atHop2.size()};
}

TEST(WatchFlow, VaryingChangesEveryProbeAndOneFlowKeepsEachHops) {
  const struct {
    ProbeKind kind;
    WatchFlow flow;
    Spread spread;
  } cases[] = {
      {ProbeKind::Udp, WatchFlow::Varying, {12, 3}},
      {ProbeKind::Udp, WatchFlow::Fixed, {1, 1}},       // the prober's own port
      {ProbeKind::TcpSyn, WatchFlow::Varying, {1, 1}},  // 0: the kernel's, per probe
      {ProbeKind::TcpSyn, WatchFlow::Fixed, {4, 1}},    // one port per hop
      {ProbeKind::IcmpEcho, WatchFlow::Varying, {1, 1}},
      {ProbeKind::IcmpEcho, WatchFlow::Fixed, {1, 1}},
  };
  for (const auto& c : cases) {
    const Spread s = spreadOf(c.kind, c.flow);
    EXPECT_EQ(s.all, c.spread.all) << static_cast<int>(c.kind) << net::flowName(c.flow);
    EXPECT_EQ(s.atOneHop, c.spread.atOneHop) << static_cast<int>(c.kind) << net::flowName(c.flow);
  }
  EXPECT_EQ(net::probeFlow(ProbeKind::TcpSyn, WatchFlow::Varying, 2, 7, 50000), 0);
  EXPECT_EQ(net::probeFlow(ProbeKind::Udp, WatchFlow::Fixed, 2, 7, 50000), 0);
}

TEST(WatchFlow, KeysAndNames) {
  EXPECT_EQ(net::flowOfKey("varying"), WatchFlow::Varying);
  EXPECT_EQ(net::flowOfKey("fixed"), WatchFlow::Fixed);
  EXPECT_EQ(net::flowOfKey("paris"), std::nullopt);
  EXPECT_EQ(net::flowName(WatchFlow::Varying), "Varying flows");
  EXPECT_EQ(net::flowName(WatchFlow::Fixed), "One flow");
}

}  // namespace
