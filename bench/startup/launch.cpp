// Starts a program, hands it the start time, and prints what it reported
// together with its peak resident memory.
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <program> [args...]\n", argv[0]);
    return 2;
  }
  int out[2];
  if (pipe(out) != 0) return 2;
  // Read before fork, so the cost of fork and exec counts towards the startup time.
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  const std::string t0 = std::to_string(t.tv_sec * 1000000000LL + t.tv_nsec);
  const pid_t child = fork();
  if (child < 0) return 2;
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    setenv("NETSONDE_BENCH_T0", t0.c_str(), 1);
    execv(argv[1], argv + 1);
    // Reached only if execv fails; _exit leaves the stdio buffers copied from the parent
    // unflushed.
    _exit(127);
  }
  // While the parent held a write end, read would never see end of file.
  close(out[1]);
  std::string report;
  char buf[256];
  // Draining the pipe before wait4 keeps a child with much output from blocking on a full pipe.
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;)
    report.append(buf, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) return 2;
  while (!report.empty() && report.back() == '\n') report.pop_back();
  // A child killed by signal 9 shows as status 137.
  std::printf("%s peak_rss_kb=%ld status=%d\n", report.c_str(), usage.ru_maxrss,
              WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
