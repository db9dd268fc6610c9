// helper_bench: CPU time of one idle ICMP helper while eight other helpers
// (each in a process of its own) send echo requests at their full rate to
// loopback and relay the replies, and a raw socket floods loopback with
// echo requests under a foreign identifier; once with the helper as built,
// once with a copy built without the kernel's socket filter. Runs as root
// in a network namespace of its own (all traffic stays on its loopback).
//
//   helper_bench [seconds]      (default 5)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/linux/icmp/icmp_helper_endpoint.h"
#include "platform/wire/icmp_parse.h"

namespace {

using Clock = std::chrono::steady_clock;
using platform::IcmpHelperEndpoint;

std::vector<uint8_t> echoRequest(uint16_t id, uint16_t seq) {
  std::vector<uint8_t> m(28, 0x33);
  m[0] = platform::icmp::kEchoRequest;
  m[1] = 0;
  m[2] = m[3] = 0;
  m[4] = static_cast<uint8_t>(id >> 8);
  m[5] = static_cast<uint8_t>(id);
  m[6] = static_cast<uint8_t>(seq >> 8);
  m[7] = static_cast<uint8_t>(seq);
  const uint16_t sum = platform::icmp::internetChecksum(m.data(), m.size());
  m[2] = static_cast<uint8_t>(sum >> 8);
  m[3] = static_cast<uint8_t>(sum);
  return m;
}

// A child that opens a helper endpoint of `path`, then, while `seconds`
// last, sends at the helper's full rate (busy: when `busy`) and reads every
// answer; it writes its helper's pid to `report` once it runs.
pid_t helperChild(const char* path, bool busy, double seconds, int report) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  setenv("NETSONDE_ICMP_HELPER", path, 1);
  int err = 0;
  auto e = IcmpHelperEndpoint::open(&err);
  if (!e) _exit(1);
  char children[64] = {};
  std::ifstream(("/proc/self/task/" + std::to_string(getpid()) + "/children").c_str())
      .getline(children, sizeof children);
  const int ids[2] = {static_cast<int>(getpid()), std::atoi(children)};
  if (write(report, ids, sizeof ids) != sizeof ids) _exit(1);
  const uint32_t loopback = inet_addr("127.0.0.1");
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  uint16_t seq = 0;
  while (Clock::now() < end) {
    if (busy) {
      const auto request = echoRequest(0x2000, seq++);
      e->sendTo(request.data(), request.size(), loopback);
    }
    pollfd p{e->pollFd(), POLLIN, 0};
    if (poll(&p, 1, 2) == 1) {
      uint8_t buf[2048];
      while (e->recv(buf, sizeof buf) > 0) {
      }
    }
  }
  _exit(0);
}

// User and system time of `pid` in seconds.
double cpuSeconds(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto close = all.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(all.substr(close + 2));
  std::string skip;
  for (int i = 0; i < 11; ++i) fields >> skip;  // state .. cmajflt
  long utime = 0, stime = 0;
  fields >> utime >> stime;
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Result {
  double helperCpu = 0;
  long flood = 0;
};

Result measure(const char* observedPath, double seconds) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) std::exit(1);
  std::vector<pid_t> children;
  for (int i = 0; i < 8; ++i)
    children.push_back(helperChild(NETSONDE_BENCH_HELPER, true, seconds + 1, pipeEnds[1]));
  children.push_back(helperChild(observedPath, false, seconds + 1, pipeEnds[1]));
  // Reports come in any order: the observed helper is the last child's.
  int observed = -1;
  for (size_t i = 0; i < children.size(); ++i) {
    int ids[2];
    if (read(pipeEnds[0], ids, sizeof ids) != sizeof ids) std::exit(1);
    if (ids[0] == children.back()) observed = ids[1];
  }
  const double before = cpuSeconds(observed);

  Result r;
  const int raw = socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = inet_addr("127.0.0.1");
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  for (uint16_t seq = 0; Clock::now() < end && r.flood < 10000000; ++seq, ++r.flood) {
    const auto request = echoRequest(0x7777, seq);
    sendto(raw, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    uint8_t drain[2048];
    while (recv(raw, drain, sizeof drain, MSG_DONTWAIT) > 0) {
    }
  }
  close(raw);
  r.helperCpu = cpuSeconds(observed) - before;
  for (pid_t c : children) waitpid(c, nullptr, 0);
  close(pipeEnds[0]);
  close(pipeEnds[1]);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
  if (geteuid() != 0 || unshare(CLONE_NEWNET) != 0 || std::system("ip link set lo up") != 0) {
    std::fprintf(stderr, "helper_bench: needs root for a network namespace of its own\n");
    return 1;
  }
  const Result filtered = measure(NETSONDE_BENCH_HELPER, seconds);
  const Result unfiltered = measure(NETSONDE_BENCH_UNFILTERED_HELPER, seconds);
  std::printf("flood of %.0f echo requests a second on loopback, 8 other helpers relaying\n",
              static_cast<double>(filtered.flood) / seconds);
  std::printf("idle helper CPU, socket filter on:  %.3f s in %.1f s (%.1f%%)\n", filtered.helperCpu,
              seconds, 100 * filtered.helperCpu / seconds);
  std::printf("idle helper CPU, socket filter off: %.3f s in %.1f s (%.1f%%)\n",
              unfiltered.helperCpu, seconds, 100 * unfiltered.helperCpu / seconds);
  return 0;
}
