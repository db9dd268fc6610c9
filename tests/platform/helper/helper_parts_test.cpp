// The helper's parts that need no capability: the broadcast list on a
// scripted interface list, the channel checks on real descriptors, the
// count of a user's helpers on a folder laid out like /proc, and the
// system-call allow-list in child processes.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/netlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/helper/allow_list.h"
#include "platform/helper/broadcast_list.h"
#include "platform/helper/channels.h"
#include "platform/helper/user_limit.h"

namespace {

using namespace platform::helper;

// Network byte order, the form in which both the scripted addresses and the questions to the list
// are given.
uint32_t addr(const char* dotted) { return inet_addr(dotted); }

// --- the broadcast list -----------------------------------------------------

// One interface address as getifaddrs reports it; brd empty: none.
struct Iface {
  // Borrowed text: the strings must live until the read that uses them is over.
  const char* address;
  const char* mask;
  const char* brd;
};

// The scripted interface list: the next read fails or gives `g_ifaces`.
std::vector<Iface> g_ifaces;
// The reader is a pair of plain functions with no place for state, so the script is kept in
// globals.
bool g_readFails = false;
int g_released = 0;
// Owns what the last read handed out. `entries` points into `addresses`, so neither may grow once
// pointers have been taken.
struct Storage {
  std::vector<ifaddrs> entries;
  std::vector<sockaddr_in> addresses;
};
Storage g_storage;

// Stores one address and returns a pointer to it. The pointer outlasts the next call just because
// scriptedRead has reserved the room beforehand.
sockaddr* keep(const char* dotted) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = addr(dotted);
  g_storage.addresses.push_back(sa);
  return reinterpret_cast<sockaddr*>(&g_storage.addresses.back());
}

// Stands in for getifaddrs: 0 and a linked list, or -1 with errno set and `out` left alone. An
// empty script gives a null list, which is still a success.
int scriptedRead(ifaddrs** out) {
  if (g_readFails) {
    errno = EMFILE;
    return -1;
  }
  // Sized in one go, because the entries are linked by address below.
  g_storage.entries.assign(g_ifaces.size(), ifaddrs{});
  g_storage.addresses.clear();
  // At most an address, a mask and a broadcast address for each interface, 600 for 200 of them.
  // Without the reserve, a growing vector would leave earlier entries pointing at freed memory.
  g_storage.addresses.reserve(3 * g_ifaces.size());
  for (size_t i = 0; i < g_ifaces.size(); ++i) {
    ifaddrs& e = g_storage.entries[i];
    e.ifa_next = i + 1 < g_ifaces.size() ? &g_storage.entries[i + 1] : nullptr;
    e.ifa_name = const_cast<char*>("eth0");
    e.ifa_addr = keep(g_ifaces[i].address);
    e.ifa_netmask = keep(g_ifaces[i].mask);
    // With no broadcast text, the flag stays off and the pointer null, as the entries were zeroed
    // above.
    if (*g_ifaces[i].brd != '\0') {
      e.ifa_flags = IFF_BROADCAST;
      e.ifa_broadaddr = keep(g_ifaces[i].brd);
    }
  }
  *out = g_storage.entries.empty() ? nullptr : g_storage.entries.data();
  return 0;
}

// Counts and frees nothing, as g_storage keeps the memory until the next read.
void scriptedRelease(ifaddrs*) { ++g_released; }

class BroadcastListTest : public ::testing::Test {
 protected:
  // The globals outlive a test, so each one starts from an empty script, a working read and a
  // count of 0.
  void SetUp() override {
    g_ifaces.clear();
    g_readFails = false;
    g_released = 0;
  }
  BroadcastList list_{InterfaceReader{scriptedRead, scriptedRelease}};
};

// With no list to go by, the answer has to be a refusal, even for ordinary hosts and loopback;
// otherwise a broadcast address could slip through unrecognised.
TEST_F(BroadcastListTest, BeforeAnyGoodReadEveryDestinationIsRefused) {
  g_readFails = true;
  EXPECT_FALSE(list_.refresh());
  EXPECT_FALSE(list_.everRead());
  for (const char* host : {"10.1.1.7", "127.0.0.1", "192.0.2.9"})
    EXPECT_TRUE(list_.refuses(addr(host))) << host;
  g_readFails = false;
  g_ifaces = {{"10.1.1.1", "255.255.255.0", "10.1.1.255"}};
  // A single good read is enough to tell hosts from the broadcast address.
  EXPECT_TRUE(list_.refresh());
  EXPECT_FALSE(list_.refuses(addr("10.1.1.7")));
  EXPECT_TRUE(list_.refuses(addr("10.1.1.255")));
}

TEST_F(BroadcastListTest, AFailedReadKeepsTheLastGoodList) {
  g_ifaces = {{"10.1.1.1", "255.255.255.0", "10.1.1.255"},
              {"10.2.0.1", "255.255.0.0", "10.2.255.255"}};
  ASSERT_TRUE(list_.refresh());
  // A successful read is released exactly once; the failed read further down must add nothing.
  EXPECT_EQ(g_released, 1);
  g_readFails = true;
  EXPECT_FALSE(list_.refresh());
  EXPECT_EQ(g_released, 1) << "nothing to release after a failed read";
  // Both interfaces are asked about, so a list cut short by the failure would show.
  for (const char* broadcast : {"10.1.1.255", "10.2.255.255"})
    EXPECT_TRUE(list_.refuses(addr(broadcast))) << broadcast;
  EXPECT_FALSE(list_.refuses(addr("10.2.3.4")));
}

// Which addresses of one interface are refused, by the way it is set up.
TEST_F(BroadcastListTest, OwnAddressesStayHostsWhateverTheBroadcastField) {
  struct Case {
    Iface iface;
    std::vector<const char*> refused;
    std::vector<const char*> allowed;
  };
  const Case cases[] = {
      // with brd
      {{"10.5.1.1", "255.255.255.0", "10.5.1.255"}, {"10.5.1.255"}, {"10.5.1.1", "10.5.1.2"}},
      // without brd: the address is reported as its own broadcast address
      {{"10.5.1.1", "255.255.255.0", "10.5.1.1"}, {"10.5.1.255"}, {"10.5.1.1", "10.5.1.2"}},
      // a host route without brd
      {{"10.6.0.9", "255.255.255.255", "10.6.0.9"}, {}, {"10.6.0.9"}},
      // a point-to-point /31 has no broadcast host
      {{"10.7.0.0", "255.255.255.254", ""}, {}, {"10.7.0.0", "10.7.0.1"}},
      // a broadcast field elsewhere than the all-ones host
      {{"10.8.0.1", "255.255.0.0", "10.8.0.255"}, {"10.8.0.255", "10.8.255.255"}, {"10.8.0.1"}},
  };
  for (const Case& c : cases) {
    // One interface at a time, so that what is refused can be put down to it alone.
    g_ifaces = {c.iface};
    ASSERT_TRUE(list_.refresh());
    for (const char* a : c.refused)
      EXPECT_TRUE(list_.refuses(addr(a))) << c.iface.address << " " << a;
    for (const char* a : c.allowed)
      EXPECT_FALSE(list_.refuses(addr(a))) << c.iface.address << " " << a;
  }
}

// A host with many addresses: the broadcast address of the last interface
// is refused as that of the first.
TEST_F(BroadcastListTest, EveryInterfaceOfAManyAddressedHostCounts) {
  // Owns the text that g_ifaces points to. It is filled completely before the second loop takes
  // pointers, because a growing vector moves its strings and would leave those pointers dangling.
  std::vector<std::string> texts;
  constexpr int kInterfaces = 200;
  for (int i = 0; i < kInterfaces; ++i) {
    // With 200 interfaces the networks run from 10.20.0 to 10.20.199; the division would start a
    // new second number at 250.
    const std::string net = "10." + std::to_string(i / 250 + 20) + "." + std::to_string(i % 250);
    texts.push_back(net + ".1");
    texts.push_back(net + ".255");
  }
  for (int i = 0; i < kInterfaces; ++i)
    g_ifaces.push_back({texts[2 * i].c_str(), "255.255.255.0", texts[2 * i + 1].c_str()});
  ASSERT_TRUE(list_.refresh());
  for (const std::string& broadcast : {texts[1], texts.back()})
    EXPECT_TRUE(list_.refuses(addr(broadcast.c_str()))) << broadcast;
  EXPECT_FALSE(list_.refuses(addr(texts[texts.size() - 2].c_str())));
}

// --- channels -----------------------------------------------------------------

struct Fds {
  // Closed together when the test ends, also when an assertion leaves it early.
  std::vector<int> all;
  ~Fds() {
    for (int fd : all) close(fd);
  }
  // Returns what it was given, so that a descriptor can be registered where it is made.
  int add(int fd) {
    all.push_back(fd);
    return fd;
  }
};

TEST(Channels, OnlyAConnectedUnixSeqpacketOtherThanTheControlChannelIsAccepted) {
  Fds fds;
  int control[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, control), 0);
  fds.add(control[0]);
  fds.add(control[1]);
  ControlChannel channel;
  // Reads the helper's end of the pair. What it stores in `channel` is what lets isDataChannel
  // recognise both ends of the control channel later.
  ASSERT_TRUE(readControlChannel(control[1], &channel));
  EXPECT_NE(channel.peer, 0u) << "the kernel names the control channel's peer";

  // Both ends are kept open: with the other one closed, the socket would no longer be a connected
  // one. Returns -1 if no pair could be made.
  auto pairEnd = [&](int type) {
    int p[2] = {-1, -1};
    if (socketpair(AF_UNIX, type, 0, p) != 0) return -1;
    fds.add(p[1]);
    return fds.add(p[0]);
  };
  auto listening = [&] {
    const int s = fds.add(socket(AF_UNIX, SOCK_SEQPACKET, 0));
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    // Abstract, so that nothing is left on disk.
    const std::string name = "netsonde-test-" + std::to_string(getpid());
    std::memcpy(a.sun_path + 1, name.data(), name.size());
    // An abstract name is measured by its length and has no terminator, so the size counts the
    // leading zero byte and the name, and no more; trailing zeros would become part of it.
    const auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (bind(s, reinterpret_cast<sockaddr*>(&a), len) != 0 || listen(s, 1) != 0) return -1;
    return s;
  };
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  fds.add(pipeEnds[0]);
  fds.add(pipeEnds[1]);

  struct Case {
    const char* what;
    int fd;
  };
  // The wrong ones differ from a good channel in family, type or state, or are the control channel
  // itself, which has the right kind and must be told apart by identity.
  const Case wrong[] = {
      {"a pipe", pipeEnds[0]},
      {"a file", fds.add(open("/dev/null", O_RDONLY))},
      {"a TCP socket", fds.add(socket(AF_INET, SOCK_STREAM, 0))},
      {"a UDP socket", fds.add(socket(AF_INET, SOCK_DGRAM, 0))},
      {"a unix stream pair", pairEnd(SOCK_STREAM)},
      {"a unix datagram pair", pairEnd(SOCK_DGRAM)},
      {"an unconnected seqpacket socket", fds.add(socket(AF_UNIX, SOCK_SEQPACKET, 0))},
      {"a listening seqpacket socket", listening()},
      {"the control channel itself", control[1]},
      {"the control channel's peer", control[0]},
      {"a closed descriptor", 1000},
  };
  for (const Case& c : wrong) {
    // A -1 means that the case could not be set up. It would be refused as well, so without this
    // check a failed set-up would look like a pass.
    ASSERT_NE(c.fd, -1) << c.what;
    EXPECT_FALSE(isDataChannel(c.fd, channel)) << c.what;
  }
  for (const Case& c : wrong) {
    // The two control ends are of the right kind for a control channel, so this second check
    // leaves them out.
    if (c.fd == control[0] || c.fd == control[1]) continue;
    ControlChannel other;
    EXPECT_FALSE(readControlChannel(c.fd, &other)) << c.what << " as the control channel";
  }
  // Without one accepted socket, a check that refuses everything would pass.
  EXPECT_TRUE(isDataChannel(pairEnd(SOCK_SEQPACKET), channel));
}

TEST(Channels, ThePeerInodeIsTheOtherEndsOwn) {
  int p[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, p), 0);
  // The word struct is needed because stat is also the name of a function.
  struct stat a {
  }, b{};
  ASSERT_EQ(fstat(p[0], &a), 0);
  ASSERT_EQ(fstat(p[1], &b), 0);
  // Asked from both sides, so that returning the inode it was given, or a fixed end, fails.
  EXPECT_EQ(unixPeerInode(a.st_ino), b.st_ino);
  EXPECT_EQ(unixPeerInode(b.st_ino), a.st_ino);
  close(p[0]);
  close(p[1]);
}

// --- helpers per user -----------------------------------------------------------

class ProcFolder : public ::testing::Test {
 protected:
  // The process number and the test's name keep parallel runs apart; the removal clears what an
  // interrupted run may have left.
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            ("netsonde-proc-" + std::to_string(getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  // Writes a status file like the kernel's for a program that a user started and that runs as
  // root: the first number on the Uid line, the real user, is `uid`, while the effective, saved
  // and file system ones are 0.
  void process(const std::string& pid, const std::string& name, char state, long uid) {
    std::filesystem::create_directories(root_ / pid);
    // The stream is a temporary, so the file is flushed and closed at the end of the statement,
    // before anything reads it.
    std::ofstream(root_ / pid / "status")
        << "Name:\t" << name << "\nUmask:\t0022\nState:\t" << state << " (x)\nTgid:\t" << pid
        << "\nUid:\t" << uid << "\t0\t0\t0\nGid:\t100\t100\t100\t100\n";
  }
  std::string root() const { return root_.string(); }

  std::filesystem::path root_;
};

TEST_F(ProcFolder, CountsTheLiveProcessesOfTheRealUserWithTheName) {
  // 15 characters, the longest process name the kernel keeps.
  const std::string helper = "netsonde-icmp-h";
  process("10", helper, 'S', 1000);
  process("11", helper, 'R', 1000);
  process("12", helper, 'Z', 1000);         // ended, not yet reaped
  process("13", helper, 'S', 1001);         // another user's
  process("14", "netsonde", 'S', 1000);     // another program
  process("15", helper + " x", 'S', 1000);  // a longer name
  process("16", helper, 'T', 1000);         // stopped still serves later
  // Names that are no process number, as /proc has them too.
  std::filesystem::create_directories(root_ / "self");
  std::filesystem::create_directories(root_ / "net");
  std::filesystem::create_directories(root_ / "17");  // gone while read: no status
  const auto live = liveProcessesOf(root(), 1000, helper);
  ASSERT_TRUE(live.has_value());
  // Processes 10, 11 and 16. The ended one, the other user's, the other names and the folder
  // without a status file do not count.
  EXPECT_EQ(*live, 3u);
  EXPECT_EQ(liveProcessesOf(root(), 1001, helper), 1u);
  // The effective user of all of them is 0, so counting by that would give a wrong answer here.
  EXPECT_EQ(liveProcessesOf(root(), 0, helper), 0u);
}

// No value, and not 0, so a caller can tell a failed count from a user without helpers.
TEST_F(ProcFolder, AFolderThatCannotBeReadCountsNothing) {
  EXPECT_FALSE(liveProcessesOf(root() + "/missing", 1000, "x").has_value());
}

TEST(UserLimit, OwnNameIsTheKernelsNameOfThisProcess) {
  std::ifstream comm("/proc/self/comm");
  std::string name;
  // getline drops the newline that the kernel puts after the name.
  std::getline(comm, name);
  EXPECT_EQ(ownProcessName("/proc"), name);
}

// --- the system-call allow-list ------------------------------------------------

// How a child that installs the list and then does `step` ends: its exit
// code, or minus the signal that killed it.
int childEnd(const std::function<void()>& step) {
  // The list is installed in a child, because it would bind the test program too, and a forbidden
  // call ends the process that makes it.
  const pid_t pid = fork();
  if (pid == 0) {
    // Its own exit code, so that a list that could not be installed is not mistaken for a step's
    // result. _exit skips the cleanup that belongs to the parent.
    if (installAllowList() != 0) _exit(3);
    step();
    // Reached when the step came back, so 0 means that its calls passed.
    endServing(0);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return 99;
  // The negative sign keeps a signal apart from an exit code: a forbidden call gives -SIGSYS.
  return WIFSIGNALED(status) ? -WTERMSIG(status) : WEXITSTATUS(status);
}

TEST(AllowList, TheCallsOfServingPassAndAnyOtherKills) {
  struct Case {
    const char* what;
    std::function<void()> step;
    // What childEnd should return: 0, or -SIGSYS for a call outside the list.
    int end;
  };
  // The allowed steps come first. The 1 MiB for memory is large enough for the C library to map it
  // from the kernel rather than take it from its heap.
  const Case cases[] = {
      {"nothing", [] {}, 0},
      {"poll", [] { poll(nullptr, 0, 0); }, 0},
      {"an address check over UDP",
       [] {
         const int s = socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
         // A call refused with an error, rather than a kill, ends with 4 and so fails the case as
         // well.
         if (s < 0) endServing(4);
         close(s);
       },
       0},
      {"the interface list",
       [] {
         // getifaddrs asks the kernel over a netlink socket of the routing family; a later case
         // shows that another netlink family kills.
         ifaddrs* all = nullptr;
         if (getifaddrs(&all) != 0) endServing(4);
         freeifaddrs(all);
       },
       0},
      {"memory", [] { free(std::malloc(1 << 20)); }, 0},
#ifndef NETSONDE_SANITIZED  // a sanitizer's runtime may open its report
      {"opening a file", [] { open("/etc/hostname", O_RDONLY); }, -SIGSYS},
#endif
      {"making a folder", [] { mkdir("/tmp/netsonde-allow-list-test", 0700); }, -SIGSYS},
      {"changing the folder", [] { endServing(chdir("/")); }, -SIGSYS},
      {"running a program", [] { execl("/bin/true", "true", nullptr); }, -SIGSYS},
      {"a raw socket", [] { socket(AF_INET, SOCK_RAW, IPPROTO_ICMP); }, -SIGSYS},
      {"a socket option",
       [] {
         const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
         const int on = 1;
         setsockopt(s, IPPROTO_IP, IP_HDRINCL, &on, sizeof on);
       },
       -SIGSYS},
      {"a TCP socket", [] { socket(AF_INET, SOCK_STREAM, 0); }, -SIGSYS},
      {"a unix socket", [] { socket(AF_UNIX, SOCK_SEQPACKET, 0); }, -SIGSYS},
      {"another netlink family", [] { socket(AF_NETLINK, SOCK_RAW, NETLINK_SOCK_DIAG); }, -SIGSYS},
      {"a new process", [] { syscall(SYS_fork); }, -SIGSYS},
      {"a signal to another", [] { kill(1, 0); }, -SIGSYS},
  };
  for (const Case& c : cases) EXPECT_EQ(childEnd(c.step), c.end) << c.what;
}

}  // namespace
