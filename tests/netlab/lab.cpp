/*
 * Runs commands and long-lived processes inside named network namespaces and hands their results
 * to tests. Each command takes the same path: inNamespace() prefixes it with "ip netns exec",
 * spawn() forks it into its own process group, and waitForExit() reaps it and turns the raw status
 * into one number. Names and addresses of the lab come from environment variables read through
 * env(). A Process owns one child until wait() has reaped it. stop(), the destructor and move
 * assignment all go through wait(), which kills the group before it reaps the leader.
 */
#include "tests/netlab/lab.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace netlab {
namespace {

// Follows the shell's convention: "exit 3" gives 3, death by signal 9 gives 128 + 9 = 137.
int statusOf(int raw) {
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return -1;
}

std::vector<std::string> inNamespace(const std::string& ns, const std::vector<std::string>& argv) {
  std::vector<std::string> all{"ip", "netns", "exec", ns};
  all.insert(all.end(), argv.begin(), argv.end());
  return all;
}

// Forks and execs argv; the child leads its own process group and, when
// outFd >= 0, writes its standard output there.
pid_t spawn(const std::vector<std::string>& argv, int outFd) {
  // Built before the fork, so that this code allocates nothing in the child. The pointers lead
  // into argv's strings, which must outlive the exec.
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    // Parent and child both set the group, so it exists whichever of them runs first; a kill(-pid)
    // right after spawn() then finds it.
    setpgid(0, 0);
    // The copy made by dup2 lacks close-on-exec, so it survives the exec while the pipe's own
    // descriptors close.
    if (outFd >= 0) dup2(outFd, STDOUT_FILENO);
    execvp(args[0], args.data());
    _exit(127);
  }
  if (pid > 0) setpgid(pid, pid);
  return pid;
}

int waitForExit(pid_t pid) {
  int raw = 0;
  while (waitpid(pid, &raw, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return statusOf(raw);
}

// True once `pid` has ended (it stays a zombie, not reaped, so that its
// process group id stays valid), or false after `timeout`.
bool endedWithin(pid_t pid, std::chrono::milliseconds timeout) {
  int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (fd >= 0) {
    pollfd p{fd, POLLIN, 0};
    int n;
    do {
      n = poll(&p, 1, static_cast<int>(timeout.count()));
    } while (n < 0 && errno == EINTR);
    close(fd);
    return n > 0;
  }
  // No pidfd: look every 20 ms.
  auto deadline = std::chrono::steady_clock::now() + timeout;
  // The body runs before the deadline is looked at, so a timeout of 0 still checks once. With
  // WNOHANG, waitid also returns 0 when nothing has ended; si_pid, zeroed beforehand, tells the
  // two apart.
  do {
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == pid)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

}  // namespace

std::string env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) {
    ADD_FAILURE() << "the lab gives no " << name;
    return "";
  }
  return value;
}

bool inLab() {
  const char* name = std::getenv("NETLAB_NAME");
  return name != nullptr && *name != '\0';
}

bool inCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

int runIn(const std::string& ns, const std::string& shellCommand) {
  pid_t pid = spawn(inNamespace(ns, {"sh", "-c", shellCommand}), -1);
  if (pid < 0) return -1;
  return waitForExit(pid);
}

int runIn(const std::string& ns, const std::string& shellCommand, std::string& output) {
  output.clear();
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  pid_t pid = spawn(inNamespace(ns, {"sh", "-c", shellCommand}), fds[1]);
  // While the parent held this end open, the read below would never see the end of the output.
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return -1;
  }
  char buf[4096];
  for (;;) {
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n > 0) {
      output.append(buf, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(fds[0]);
  // Reaping comes after the pipe is drained: a command that fills the pipe cannot exit until
  // someone reads it.
  return waitForExit(pid);
}

bool waitUntil(const std::string& ns, const std::string& shellCondition,
               std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (runIn(ns, shellCondition) == 0) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

Process::Process(Process&& other) noexcept : pid_(other.pid_), status_(other.status_) {
  other.pid_ = -1;
}

Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    stop();
    pid_ = other.pid_;
    status_ = other.status_;
    other.pid_ = -1;
  }
  return *this;
}

Process::~Process() { stop(); }

bool Process::running() {
  if (pid_ <= 0) return false;
  return !endedWithin(pid_, std::chrono::milliseconds(0));
}

int Process::wait(std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return status_;
  if (!endedWithin(pid_, timeout)) return -1;
  // Whatever it left behind in its group goes with it.
  kill(-pid_, SIGKILL);
  status_ = waitForExit(pid_);
  pid_ = -1;
  return status_;
}

int Process::stop() {
  // Without this check a pid_ of -1 would become kill(1, ...), and 0 would signal the test's own
  // group.
  if (pid_ <= 0) return status_;
  kill(-pid_, SIGTERM);
  if (!endedWithin(pid_, std::chrono::seconds(2))) kill(-pid_, SIGKILL);
  // If even this wait runs out, pid_ is kept, so a later stop() tries again.
  return wait(std::chrono::seconds(10));
}

Process startIn(const std::string& ns, const std::vector<std::string>& argv) {
  return Process(spawn(inNamespace(ns, argv), -1));
}

void silenceDestination() {
  ASSERT_EQ(runIn(env("NETLAB_NS_DEST"),
                  "sysctl -qw net.ipv4.icmp_echo_ignore_all=1 net.ipv6.icmp.echo_ignore_all=1"),
            0);
}

std::string routerNamespace(int k) { return env("NETLAB_NAME") + "-r" + std::to_string(k); }

void silenceRouter(int k) {
  ASSERT_EQ(runIn(routerNamespace(k), "nft -f '" + env("NETLAB_SILENT_ROUTER_RULES") + "'"), 0)
      << "router " << k;
}

void silenceRouters() {
  const int routers = std::atoi(env("NETLAB_ROUTERS").c_str());
  for (int k = 1; k <= routers; ++k) {
    silenceRouter(k);
    // A failed ASSERT returns from silenceRouter() only, so the loop has to look for it.
    if (::testing::Test::HasFatalFailure()) return;
  }
}

Process startFingerd(const std::string& fingerdOptions) {
  const std::string dest = env("NETLAB_NS_DEST");
  // No address before the service: inetd listens on every address, and
  // "tcp" means both families.
  const std::string conf = env("NETLAB_STATE_DIR") + "/fingerd-inetd.conf";
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // inetd reads it.
  std::ofstream(conf) << "finger stream tcp nowait root /usr/sbin/in.fingerd in.fingerd "
                      << fingerdOptions << "\n";
  Process server = startIn(dest, {"/usr/sbin/inetd", "-d", conf});
  if (!server.started()) {
    ADD_FAILURE() << "inetd did not start";
    return server;
  }
  const bool listening = waitUntil(dest,
                                   "ss -Hltn 'sport = :79' | grep -q '0.0.0.0:79' && "
                                   "ss -Hltn 'sport = :79' | grep -q '\\[::\\]:79'");
  if (!listening) {
    ADD_FAILURE() << "in.fingerd does not listen on port 79 in both families";
    // Once the process is reaped pid_ is -1, and the caller sees started() as false.
    server.stop();
  }
  return server;
}

}  // namespace netlab
