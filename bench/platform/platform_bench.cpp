// Measures the real layer on this machine, inside a network namespace of its
// own (root needed) so that no packet leaves the process's own loopback:
//  - echo service round trips to 127.0.0.1: wall time per call, and the
//    RoundTripTime the service reports;
//  - raw-socket ping round trips (send, readiness wait, recv);
//  - CPU time used by a 2-second unanswered readiness wait, a 2-second
//    unanswered echo and a bounded connect to a silent host (shortened to
//    3 s here; the layer's own bound is 21 s).
//
//   platform_bench [echoes]        (default 200)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/linux/icmp/icmp_service.h"
#include "platform/linux/sockets/sockets.h"
#include "platform/linux/sockets/tcp_connect.h"
#include "platform/wire/echo_match.h"

namespace {

using Clock = std::chrono::steady_clock;

// User plus system time of the whole process, all its threads included but not child processes.
// Seconds and microseconds are summed apart: 1 s + 0 s and 600000 us + 500000 us give 1 + 1.1 =
// 2.1.
double cpuSeconds() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Sorts its own copy, so the caller's samples keep their order. v must not be empty and p lies in
// 0 to 1. The index is cut down, not rounded: 200 samples at 0.99 give 197.01, so index 197, and
// 1.0 gives the last, 199.
double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1))];
}

bool enterLab() {
  if (::unshare(CLONE_NEWNET) != 0) return false;
  return std::system(
             "ip link set lo up && ip route add 10.99.1.0/24 dev lo && "
             "nft add table ip silent && "
             "nft add chain ip silent in '{ type filter hook prerouting priority 0; }' && "
             "nft add rule ip silent in ip daddr 10.99.1.2 drop") == 0;
}

// The CPU readings lie outside the wall readings, so no work of run() is missed. 0.002 s of CPU
// over a 2 s wait prints 0.100%.
template <typename F>
void cpuOf(const char* what, F run) {
  const double c0 = cpuSeconds();
  const auto t0 = Clock::now();
  run();
  const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  const double cpu = cpuSeconds() - c0;
  std::printf("%-34s wall %.3f s, CPU %.4f s (%.3f%% of the wait)\n", what, wall, cpu,
              100.0 * cpu / wall);
}

platform::SockAddrIn inetAddr(const char* dotted, uint16_t port = 0) {
  platform::SockAddrIn a{};
  a.sin_family = 2;
  a.sin_port = htons(port);
  // inet_addr already returns network byte order, so the bytes are copied as they are; only the
  // port needs htons.
  const uint32_t v = ::inet_addr(dotted);
  std::memcpy(a.sin_addr, &v, 4);
  return a;
}

}  // namespace

int main(int argc, char** argv) {
  const int echoes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  if (!enterLab()) {
    std::fprintf(stderr, "needs root: a private network namespace with nft\n");
    return 77;
  }

  platform::LinuxIcmp icmp;
  const auto handle = icmp.IcmpCreateFile();
  if (handle == platform::kInvalidIcmpHandle) return 1;
  // Aligned because the reply is later read in place through an IcmpEchoReply pointer. Each echo
  // reuses the buffer, so its time is taken out before the next one.
  alignas(platform::IcmpEchoReply) uint8_t area[140] = {};
  const uint8_t data[20] = {};
  const platform::IpOptionInformation options{255, 0, 0, 0, 0};
  std::vector<double> wallUs, reportedMs;
  for (int i = 0; i < echoes; ++i) {
    const auto t0 = Clock::now();
    const uint32_t n = icmp.IcmpSendEcho(handle, ::inet_addr("127.0.0.1"), data, 20, &options, area,
                                         sizeof area, 10000);
    wallUs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    // A failed echo ends the benchmark, as its time would distort the figures.
    if (n != 1) return 1;
    reportedMs.push_back(reinterpret_cast<platform::IcmpEchoReply*>(area)->RoundTripTime);
  }
  std::printf(
      "echo service, %d echoes to 127.0.0.1: median %.1f us, p99 %.1f us per call; "
      "reported RoundTripTime median %.0f ms, max %.0f ms\n",
      echoes, percentile(wallUs, 0.5), percentile(wallUs, 0.99), percentile(reportedMs, 0.5),
      percentile(reportedMs, 1.0));

  platform::LinuxSockets layer;
  const auto raw = layer.socket(2, 3, 1);
  const auto lo = inetAddr("127.0.0.1");
  // send below takes no address, so the destination has to be set here.
  layer.connect(raw, &lo, 16);
  // 14 data bytes after the 8-byte ICMP header make the 22 bytes sent; the raw socket hands over
  // the 20-byte IPv4 header too, hence 42 received.
  const auto request = platform::buildEcho(0x1234, 1, data, 14);
  std::vector<double> rawUs;
  for (int i = 0; i < echoes; ++i) {
    // Built anew for each pass, since select gets the sets by pointer and may change them.
    platform::SocketSet rd{1, 0, {raw}}, wr{}, ex{};
    const platform::TimeVal limit{10, 0};
    uint8_t buf[1024];
    const auto t0 = Clock::now();
    layer.send(raw, request.data(), 22, 0);
    // recv is reached only when select reports one ready socket, so a lost answer ends the run
    // after 10 s.
    if (layer.select(0, &rd, &wr, &ex, &limit) != 1 || layer.recv(raw, buf, 1024, 0) != 42)
      return 1;
    rawUs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  std::printf("raw socket ping, %d echoes to 127.0.0.1: median %.1f us, p99 %.1f us\n", echoes,
              percentile(rawUs, 0.5), percentile(rawUs, 0.99));

  cpuOf("readiness wait, 2 s, nothing comes", [&] {
    platform::SocketSet rd{1, 0, {raw}}, wr{}, ex{};
    const platform::TimeVal limit{2, 0};
    layer.select(0, &rd, &wr, &ex, &limit);
  });
  cpuOf("echo service, 2 s, silent host", [&] {
    icmp.IcmpSendEcho(handle, ::inet_addr("10.99.1.2"), data, 20, &options, area, sizeof area,
                      2000);
  });
  cpuOf("connect to a silent host, 3 s bound", [&] {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    // The port does not matter to the result: the drop rule matches on the address alone.
    sa.sin_port = htons(79);
    sa.sin_addr.s_addr = ::inet_addr("10.99.1.2");
    platform::connectWithin(fd, sa, std::chrono::milliseconds(3000));
    ::close(fd);
  });
  layer.closesocket(raw);
  icmp.IcmpCloseHandle(handle);
  return 0;
}
