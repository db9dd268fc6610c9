// The address lookup and the reverse lookup of IPv6 addresses on the real
// layer: what the resolver gives (through the system-call table where a
// test needs an answer no machine has), and how it reaches the area.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/lookups/lookups.h"
#include "platform/linux/system_calls.h"

namespace {

using namespace std::chrono_literals;

constexpr platform::HWND kWindow = 0x78;
constexpr int kArea = 1024;

class AddrLookups : public ::testing::Test {
 protected:
  void SetUp() override { msgNumber = lookups.RegisterWindowMessageA("SP_READY"); }

  // The completion of the one request under way, within a few seconds.
  bool complete(platform::MSG* msg) {
    for (int i = 0; i < 500; ++i) {
      if (lookups.PeekMessageA(msg, kWindow, msgNumber, msgNumber, 1) != 0) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  const platform::AddrInfoRecord& record() const {
    return *reinterpret_cast<const platform::AddrInfoRecord*>(area);
  }
  static std::string text(const platform::SockAddrInet& a) {
    char buf[INET6_ADDRSTRLEN] = {};
    if (a.si_family == platform::AF_INET_) inet_ntop(AF_INET, a.Ipv4.sin_addr, buf, sizeof buf);
    if (a.si_family == platform::AF_INET6_) inet_ntop(AF_INET6, a.Ipv6.sin6_addr, buf, sizeof buf);
    return buf;
  }

  platform::LinuxLookups lookups;
  uint32_t msgNumber = 0;
  alignas(alignof(void*)) char area[kArea] = {};
};

TEST_F(AddrLookups, AnAddressTextIsItsOwnAnswer) {
  for (const char* literal : {"127.0.0.1", "::1", "fd13:4::2"}) {
    SCOPED_TRACE(literal);
    std::memset(area, 0, sizeof area);
    ASSERT_NE(lookups.WSAAsyncGetAddrInfo(kWindow, msgNumber, literal, area, kArea), 0u);
    platform::MSG msg{};
    ASSERT_TRUE(complete(&msg));
    EXPECT_EQ(msg.lParam >> 16, 0);
    ASSERT_EQ(record().count, 1);
    EXPECT_EQ(text(record().addresses[0]), literal);
    EXPECT_NE(record().canonName, nullptr);
  }
}

// A resolver answer as getaddrinfo gives it: each address once per socket
// type asked, in the resolver's order, link-local ones with their scope.
std::vector<addrinfo*> g_given;
int scriptedGetaddrinfo(const char*, const char*, const addrinfo* hints, addrinfo** out) {
  static sockaddr_in6 six[2]{};
  static sockaddr_in four{};
  static char canon[] = "canonical.example.test";
  six[0].sin6_family = AF_INET6;
  inet_pton(AF_INET6, "fd13:4::2", &six[0].sin6_addr);
  six[1].sin6_family = AF_INET6;
  inet_pton(AF_INET6, "fe80::2", &six[1].sin6_addr);
  six[1].sin6_scope_id = 5;
  four.sin_family = AF_INET;
  inet_pton(AF_INET, "10.213.4.2", &four.sin_addr);
  static addrinfo list[4]{};
  const struct {
    int family;
    sockaddr* addr;
    socklen_t len;
  } order[] = {{AF_INET6, reinterpret_cast<sockaddr*>(&six[0]), sizeof six[0]},
               {AF_INET6, reinterpret_cast<sockaddr*>(&six[0]), sizeof six[0]},
               {AF_INET, reinterpret_cast<sockaddr*>(&four), sizeof four},
               {AF_INET6, reinterpret_cast<sockaddr*>(&six[1]), sizeof six[1]}};
  for (int i = 0; i < 4; ++i) {
    list[i] = addrinfo{};
    list[i].ai_family = order[i].family;
    list[i].ai_addr = order[i].addr;
    list[i].ai_addrlen = order[i].len;
    list[i].ai_next = i < 3 ? &list[i + 1] : nullptr;
  }
  list[0].ai_canonname = canon;
  EXPECT_EQ(hints->ai_family, AF_UNSPEC);
  EXPECT_NE(hints->ai_flags & AI_CANONNAME, 0);
  *out = list;
  g_given.push_back(list);
  return 0;
}
std::atomic<int> g_freed{0};
void countingFreeaddrinfo(addrinfo*) { ++g_freed; }

TEST_F(AddrLookups, EveryAddressOnceInTheResolversOrder) {
  platform::SystemCalls calls = platform::realSystemCalls();
  calls.getaddrinfo = scriptedGetaddrinfo;
  calls.freeaddrinfo = countingFreeaddrinfo;
  const platform::ScopedSystemCalls scoped(calls);
  ASSERT_NE(lookups.WSAAsyncGetAddrInfo(kWindow, msgNumber, "dual.example.test", area, kArea), 0u);
  platform::MSG msg{};
  ASSERT_TRUE(complete(&msg));
  EXPECT_EQ(msg.lParam >> 16, 0);
  EXPECT_STREQ(record().canonName, "canonical.example.test");
  ASSERT_EQ(record().count, 3);
  EXPECT_EQ(text(record().addresses[0]), "fd13:4::2");
  EXPECT_EQ(text(record().addresses[1]), "10.213.4.2");
  EXPECT_EQ(text(record().addresses[2]), "fe80::2");
  EXPECT_EQ(record().addresses[2].Ipv6.sin6_scope_id, 5u);
  EXPECT_EQ(record().addresses[0].Ipv6.sin6_port, 0);
  EXPECT_EQ(g_freed.load(), 1);
}

int failingGetaddrinfo(const char*, const char*, const addrinfo*, addrinfo**) { return EAI_AGAIN; }
int unknownGetaddrinfo(const char*, const char*, const addrinfo*, addrinfo**) { return EAI_NONAME; }
int systemFailingGetaddrinfo(const char*, const char*, const addrinfo*, addrinfo**) {
  errno = EMFILE;
  return EAI_SYSTEM;
}

TEST_F(AddrLookups, AFailedLookupCompletesWithItsErrorAndNoRecord) {
  const struct {
    int (*call)(const char*, const char*, const addrinfo*, addrinfo**);
    int32_t error;
  } cases[] = {
      {failingGetaddrinfo, 11002}, {unknownGetaddrinfo, 11001}, {systemFailingGetaddrinfo, 10024}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    platform::SystemCalls calls = platform::realSystemCalls();
    calls.getaddrinfo = c.call;
    const platform::ScopedSystemCalls scoped(calls);
    std::memset(area, 0, sizeof area);
    ASSERT_NE(lookups.WSAAsyncGetAddrInfo(kWindow, msgNumber, "any.example.test", area, kArea), 0u);
    platform::MSG msg{};
    ASSERT_TRUE(complete(&msg));
    EXPECT_EQ(msg.lParam >> 16, c.error);
    EXPECT_EQ(record().canonName, nullptr);
  }
}

TEST_F(AddrLookups, RefusedRequestsReturnNoTask) {
  EXPECT_EQ(lookups.WSAAsyncGetAddrInfo(kWindow, msgNumber, nullptr, area, kArea), 0u);
  EXPECT_EQ(lookups.WSAAsyncGetAddrInfo(kWindow, msgNumber, "x", area + 1, kArea - 1), 0u);
  const uint8_t six[16] = {0xfd};
  EXPECT_EQ(lookups.WSAAsyncGetHostByAddr(kWindow, msgNumber, reinterpret_cast<const char*>(six), 4,
                                          platform::AF_INET6_, area, kArea),
            0u);
  EXPECT_EQ(lookups.WSAAsyncGetHostByAddr(kWindow, msgNumber, reinterpret_cast<const char*>(six),
                                          16, platform::AF_INET_, area, kArea),
            0u);
}

int g_askedLength = 0, g_askedType = 0;
int scriptedGethostbyaddr(const void* addr, socklen_t len, int type, hostent* out, char* buf,
                          size_t, hostent** result, int*) {
  g_askedLength = static_cast<int>(len);
  g_askedType = type;
  std::memcpy(buf, addr, 16);
  static char name[] = "dest6.example.test";
  static char* aliases[] = {nullptr};
  static char* list[2];
  list[0] = buf;
  list[1] = nullptr;
  *out = hostent{name, aliases, AF_INET6, 16, list};
  *result = out;
  return 0;
}

TEST_F(AddrLookups, TheReverseNameOfAnIpv6Address) {
  platform::SystemCalls calls = platform::realSystemCalls();
  calls.gethostbyaddr_r = scriptedGethostbyaddr;
  const platform::ScopedSystemCalls scoped(calls);
  uint8_t six[16] = {};
  inet_pton(AF_INET6, "fd13:4::2", six);
  ASSERT_NE(lookups.WSAAsyncGetHostByAddr(kWindow, msgNumber, reinterpret_cast<const char*>(six),
                                          16, platform::AF_INET6_, area, kArea),
            0u);
  platform::MSG msg{};
  ASSERT_TRUE(complete(&msg));
  EXPECT_EQ(msg.lParam >> 16, 0);
  EXPECT_EQ(g_askedLength, 16);
  EXPECT_EQ(g_askedType, AF_INET6);
  const auto* ent = reinterpret_cast<const platform::HostEnt*>(area);
  EXPECT_STREQ(ent->h_name, "dest6.example.test");
  EXPECT_EQ(ent->h_addrtype, platform::AF_INET6_);
  EXPECT_EQ(ent->h_length, 16);
  EXPECT_EQ(std::memcmp(ent->h_addr_list[0], six, 16), 0);
}

}  // namespace
