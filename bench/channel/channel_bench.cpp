// What an echo costs through netsonde-icmp-helper, next to the same echo on
// a raw socket: the layer's two paths (the echo service, and a socket's
// send, readiness wait and recv), each with a fixed time to live as Ping
// sends and one that changes with every echo as Trace sends; a hop of the
// Trace page's raw mode (two binds, a connect and the echo); and the
// opening of a trace's two sockets. Runs as root in a network namespace of
// its own and pings 127.0.0.1 there; the raw and the helper echoes of each
// path take turns, so a slow moment of the machine touches both. The
// helper kind is chosen by opening the helper's handles with CAP_NET_RAW
// lowered (the namespace admits no unprivileged ICMP sockets). Per echo it
// reports the median and 90th percentile of the wall time, the system
// calls our side makes (counted at the layer's seam), the context switches
// of our thread and of the helper, and the median processor time of each.
//
// Echoes come in bursts of four, as a Ping run sends them, with a pause
// between that keeps the helper below its rate of 100 echoes a second.
//
// With --to ADDRESS it stays in the namespace it was started in (the lab's
// client: tests/netlab/netlab run -- channel_bench --to ...) and pings that
// address instead; the paths that need loopback or a router's report on a
// connected socket are left out.
//
//   channel_bench [--echoes N] [--helper PATH] [--to ADDRESS]   (default 300)
#include <arpa/inet.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/raw_capability.h"
#include "platform/linux/icmp/icmp_service.h"
#include "platform/linux/sockets/sockets.h"
#include "platform/linux/system_calls.h"
#include "platform/wire/echo_match.h"

namespace {

using Clock = std::chrono::steady_clock;
using platform::realSystemCalls;

// The helper against a raw socket: its added time per echo with no delay
// on the path, and the ratio of the two on a path of 10 ms round trip.
constexpr double kAddedUsTarget = 40;
constexpr double kRatioTarget = 1.02;

// Every call our side makes through the seam, counted.
std::atomic<long> g_calls{0};

platform::SystemCalls g_real;  // the real table, which the counters forward to

// A captureless generic lambda turns into a function of the slot's own
// signature, which counts the call and forwards it.
#define COUNT(name)            \
  calls.name = [](auto... a) { \
    ++g_calls;                 \
    return g_real.name(a...);  \
  };

platform::SystemCalls countingCalls() {
  g_real = realSystemCalls();
  platform::SystemCalls calls = g_real;
  COUNT(send);
  COUNT(sendto);
  COUNT(recv);
  COUNT(sendmsg);
  COUNT(recvmsg);
  COUNT(setsockopt);
  COUNT(getsockopt);
  COUNT(poll);
  COUNT(read);
  COUNT(write);
  COUNT(fcntl);
  return calls;
}
#undef COUNT

bool enterLab() {
  if (::unshare(CLONE_NEWNET) != 0) return false;
  return std::system("ip link set lo up") == 0;
}

long ownSwitches() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return u.ru_nvcsw + u.ru_nivcsw;
}

// The voluntary and involuntary context switches of a process.
long switchesOf(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  long total = 0;
  for (std::string line; std::getline(status, line);)
    if (line.find("ctxt_switches:") != std::string::npos)
      total += std::atol(line.substr(line.find(':') + 1).c_str());
  return total;
}

// Nanoseconds a process has run on a CPU.
long long cpuNsOf(pid_t pid) {
  std::ifstream schedstat("/proc/" + std::to_string(pid) + "/schedstat");
  long long ns = 0;
  schedstat >> ns;
  return ns;
}

long long ownCpuNs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Our one child: the helper.
pid_t helperPid() {
  std::ifstream children("/proc/self/task/" + std::to_string(getpid()) + "/children");
  pid_t pid = 0;
  children >> pid;
  return pid;
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1))];
}

// One kind's figures for one path.
struct Tally {
  std::vector<double> us;
  long calls = 0;
  long switches = 0;
  long helperSwitches = 0;
  std::vector<double> cpuUs, helperCpuUs;
};

double perEcho(const Tally& t, long count) {
  return static_cast<double>(count) / static_cast<double>(t.us.size());
}

// One path: an echo on a raw handle and on a helper one.
struct Path {
  const char* name;
  bool socket;  // a socket's calls, not the echo service's
  std::function<bool(bool helper, int echo)> echo;
  Tally raw, helper;
};

constexpr int kBurst = 4;

platform::SockAddrIn inetAddr(const char* dotted) {
  platform::SockAddrIn a{};
  a.sin_family = 2;
  const uint32_t v = ::inet_addr(dotted);
  std::memcpy(a.sin_addr, &v, 4);
  return a;
}

}  // namespace

int main(int argc, char** argv) {
  int echoes = 300;
  const char* helperPath = NETSONDE_BENCH_HELPER;
  const char* target = nullptr;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--echoes") == 0) echoes = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--helper") == 0) helperPath = argv[i + 1];
    if (std::strcmp(argv[i], "--to") == 0) target = argv[i + 1];
  }
  const bool remote = target != nullptr;
  if (!remote) target = "127.0.0.1";
  if (!bench::rawSockets(true) || (!remote && !enterLab())) {
    std::fprintf(stderr, "needs root: a network namespace of its own and CAP_NET_RAW\n");
    return 77;
  }
  setenv("NETSONDE_ICMP_HELPER", helperPath, 1);
  platform::HelperLease lease;

  platform::LinuxIcmp icmp;
  platform::LinuxSockets sockets;
  const auto lo = inetAddr("127.0.0.1");
  const auto peer = inetAddr(target);
  // The handles of the path in turn, raw first; the helper's are opened
  // without the capability. One path at a time: an unconnected raw socket
  // or helper endpoint hears the answers to the others' echoes too.
  platform::HANDLE handles[2] = {platform::kInvalidIcmpHandle, platform::kInvalidIcmpHandle};
  platform::SOCKET socks[2] = {platform::INVALID_SOCKET, platform::INVALID_SOCKET};
  platform::SOCKET receivers[2] = {platform::INVALID_SOCKET, platform::INVALID_SOCKET};
  const auto closeHandles = [&] {
    for (int kind = 0; kind < 2; ++kind) {
      if (handles[kind] != platform::kInvalidIcmpHandle) icmp.IcmpCloseHandle(handles[kind]);
      if (socks[kind] != platform::INVALID_SOCKET) sockets.closesocket(socks[kind]);
      if (receivers[kind] != platform::INVALID_SOCKET) sockets.closesocket(receivers[kind]);
      handles[kind] = platform::kInvalidIcmpHandle;
      socks[kind] = receivers[kind] = platform::INVALID_SOCKET;
    }
  };
  const auto openHandles = [&](bool socket) {
    for (int kind = 0; kind < 2; ++kind) {
      bench::rawSockets(kind == 0);
      if (socket) {
        socks[kind] = sockets.socket(2, 3, 1);
        receivers[kind] = sockets.socket(2, 3, 1);
        if (socks[kind] != platform::INVALID_SOCKET && sockets.connect(socks[kind], &peer, 16) != 0)
          return false;
      } else {
        handles[kind] = icmp.IcmpCreateFile();
      }
      bench::rawSockets(true);
    }
    return socket ? socks[0] != platform::INVALID_SOCKET && socks[1] != platform::INVALID_SOCKET &&
                        receivers[0] != platform::INVALID_SOCKET &&
                        receivers[1] != platform::INVALID_SOCKET
                  : handles[0] != platform::kInvalidIcmpHandle &&
                        handles[1] != platform::kInvalidIcmpHandle;
  };

  const uint8_t data[20] = {};
  const auto ttlOf = [](bool varies, int echo) { return varies ? 1 + echo % 30 : 128; };
  const auto service = [&](bool varies) {
    return [&, varies](bool viaHelper, int echo) {
      alignas(platform::IcmpEchoReply) uint8_t area[140] = {};
      const platform::IpOptionInformation options{static_cast<uint8_t>(ttlOf(varies, echo)), 0, 0,
                                                  0, 0};
      return icmp.IcmpSendEcho(handles[viaHelper], ::inet_addr(target), data, sizeof data, &options,
                               area, sizeof area, 5000) == 1;
    };
  };
  // One echo request sent on `s`, its answer read from `r`.
  const auto echoOn = [&](platform::SOCKET s, platform::SOCKET r, int echo) {
    const auto request = platform::buildEcho(0x4242, static_cast<uint16_t>(echo), data, 20);
    if (sockets.send(s, request.data(), static_cast<int32_t>(request.size()), 0) != 28)
      return false;
    platform::SocketSet rd{1, 0, {r}}, wr{}, ex{};
    const platform::TimeVal limit{5, 0};
    uint8_t buf[1024];
    return sockets.select(0, &rd, &wr, &ex, &limit) == 1 &&
           sockets.recv(r, buf, sizeof buf, 0) == 48;
  };
  const auto socketEcho = [&](bool varies) {
    return [&, varies](bool viaHelper, int echo) {
      const platform::SOCKET s = socks[viaHelper];
      const int32_t ttl = ttlOf(varies, echo);
      if (varies && sockets.setsockopt(s, 0, 4, &ttl, 4) != 0) return false;
      return echoOn(s, s, echo);
    };
  };
  // A hop of the Trace page's raw mode: both sockets bound, the sending one
  // connected again and given the hop's time to live, the answer read from
  // the other.
  const auto traceHop = [&](bool viaHelper, int echo) {
    const platform::SOCKET s = socks[viaHelper], r = receivers[viaHelper];
    const int32_t ttl = ttlOf(true, echo);
    if (sockets.setsockopt(s, 0, 4, &ttl, 4) != 0) return false;
    // As on the page, a bind that fails (the second of a socket) is no fault.
    sockets.bind(s, &lo, 16);
    sockets.bind(r, &lo, 16);
    if (sockets.connect(s, &lo, 16) != 0) return false;
    return echoOn(s, r, echo);
  };
  // The two sockets a raw-mode trace opens, and closes at its end.
  const auto openAndClose = [&](bool viaHelper, int) {
    bench::rawSockets(!viaHelper);
    const platform::SOCKET a = sockets.socket(2, 3, 1), b = sockets.socket(2, 3, 1);
    bench::rawSockets(true);
    const bool opened = a != platform::INVALID_SOCKET && b != platform::INVALID_SOCKET;
    sockets.closesocket(a);
    sockets.closesocket(b);
    return opened;
  };
  std::vector<Path> paths;
  paths.push_back({"echo service, fixed TTL (ping)", false, service(false), {}, {}});
  paths.push_back({"echo service, TTL per echo (trace)", false, service(true), {}, {}});
  paths.push_back({"socket send/select/recv, fixed TTL", true, socketEcho(false), {}, {}});
  if (!remote) {
    // A connected socket hears no router's report.
    paths.push_back({"socket, setsockopt TTL per echo", true, socketEcho(true), {}, {}});
    paths.push_back({"trace hop: bind, bind, connect, echo", true, traceHop, {}, {}});
    paths.push_back({"open and close two sockets", true, openAndClose, {}, {}});
  }

  const platform::SystemCalls counting = countingCalls();
  platform::ScopedSystemCalls scope(counting);
  pid_t helper = 0;
  for (Path& p : paths) {
    if (!openHandles(p.socket)) {
      std::fprintf(stderr, "%s: cannot open the handles\n", p.name);
      return 1;
    }
    if (helper == 0) helper = helperPid();
    if (helper <= 0) {
      std::fprintf(stderr, "the handles opened without the capability took no helper\n");
      return 1;
    }
    // A round is a burst of kBurst echoes of each kind, as a run sends
    // them, the kind that goes first taking turns; the pause after it keeps
    // the helper's echoes below its rate.
    const int rounds = (echoes + kBurst - 1) / kBurst;
    for (int r = -2; r < rounds; ++r) {  // two rounds to warm up
      const auto next = Clock::now() + kBurst * std::chrono::microseconds(11000);
      for (bool viaHelper : {r % 2 != 0, r % 2 == 0}) {
        Tally& t = viaHelper ? p.helper : p.raw;
        for (int k = 0; k < kBurst; ++k) {
          const int echo = (r + 2) * kBurst + k;
          const long calls0 = g_calls, switches0 = ownSwitches();
          const long helper0 = viaHelper ? switchesOf(helper) : 0;
          const long long helperCpu0 = viaHelper ? cpuNsOf(helper) : 0;
          const long long cpu0 = ownCpuNs();
          const auto t0 = Clock::now();
          const bool ok = p.echo(viaHelper, echo);
          const auto t1 = Clock::now();
          const long long cpu1 = ownCpuNs();
          const long calls1 = g_calls, switches1 = ownSwitches();
          const long helper1 = viaHelper ? switchesOf(helper) : 0;
          const long long helperCpu1 = viaHelper ? cpuNsOf(helper) : 0;
          if (!ok) {
            std::fprintf(stderr, "%s: echo %d %s failed\n", p.name, echo,
                         viaHelper ? "through the helper" : "on the raw socket");
            return 1;
          }
          if (r < 0) continue;
          t.us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
          t.calls += calls1 - calls0;
          t.switches += switches1 - switches0;
          t.helperSwitches += helper1 - helper0;
          t.cpuUs.push_back(static_cast<double>(cpu1 - cpu0) / 1e3);
          t.helperCpuUs.push_back(static_cast<double>(helperCpu1 - helperCpu0) / 1e3);
        }
      }
      std::this_thread::sleep_until(next);
    }
    closeHandles();
  }

  std::printf("%zu echoes per path and kind, %s, interleaved\n", paths[0].raw.us.size(), target);
  std::printf("%-36s %-6s %9s %9s %6s %8s %7s %11s\n", "path", "kind", "median", "p90", "calls",
              "switches", "cpu", "helper cpu");
  for (const Path& p : paths) {
    for (bool viaHelper : {false, true}) {
      const Tally& t = viaHelper ? p.helper : p.raw;
      std::printf("%-36s %-6s %7.1fus %7.1fus %6.2f %4.2f+%-4.2f %5.1fus %9.1fus\n", p.name,
                  viaHelper ? "helper" : "raw", percentile(t.us, 0.5), percentile(t.us, 0.9),
                  perEcho(t, t.calls), perEcho(t, t.switches), perEcho(t, t.helperSwitches),
                  percentile(t.cpuUs, 0.5), percentile(t.helperCpuUs, 0.5));
    }
    const double helperUs = percentile(p.helper.us, 0.5), rawUs = percentile(p.raw.us, 0.5);
    std::printf(
        "%-36s ratio helper / raw, median %.2f (target <= %.2f at 10 ms RTT); added "
        "%.1fus (target <= %.0fus at zero delay)\n",
        p.name, helperUs / rawUs, kRatioTarget, helperUs - rawUs, kAddedUsTarget);
  }
  return 0;
}
