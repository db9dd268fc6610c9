// A finger server that misbehaves on purpose, for the page's tests:
//
//   finger_scripted_server <mode> [--address A] [--port P] [--lifetime S]
//
// It takes one connection after another on A:P (default 0.0.0.0:79; A may
// be an IPv6 address) and answers each as the mode says:
//   silent    reads the query and never answers
//   close     closes the connection at once
//   big       reads the query and sends 3000 bytes of numbered lines
//   huge      reads the query and sends 70000 bytes of numbered lines
//   twoparts  reads the query, sends one line, and another 1.5 s later
//   binary    reads the query and sends bytes that are not all text
//   echo      reads the query and sends back its bytes in hex
// Whatever happens, it ends by itself after the lifetime (default 60 s).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/pages/hex.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  std::string mode;
  std::string address = "0.0.0.0";
  int port = 79;
  int lifetimeSeconds = 60;
};

Clock::time_point deadline;

int msLeft() {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Waits until fd is readable or the lifetime is over.
bool readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  for (;;) {
    const int left = msLeft();
    if (left == 0) return false;
    const int r = ::poll(&p, 1, left);
    if (r > 0) return true;
    if (r == 0) return false;
  }
}

// The query line, up to its LF (or what came before the peer stopped).
std::string readQuery(int fd) {
  std::string q;
  char c;
  while (q.size() < 4096 && readable(fd) && ::read(fd, &c, 1) == 1) {
    q += c;
    if (c == '\n') break;
  }
  return q;
}

void sendAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

std::string numberedLines(size_t size) {
  std::string s;
  for (int i = 1; s.size() < size; ++i)
    s += "line " + std::to_string(i) + " of the long answer\r\n";
  return s.substr(0, size);
}

std::string binaryAnswer() {
  // NUL, valid UTF-8, a lone Latin-1 byte, control bytes, bytes never valid.
  const unsigned char b[] = {'b',  'i',  'n',  0x00, 0xC3, 0xA9, 0xE9,
                             0x01, 0x7F, 0xFE, 0xFF, 'e',  'n',  'd'};
  return std::string(reinterpret_cast<const char*>(b), sizeof b);
}

void serve(int fd, const std::string& mode) {
  if (mode == "close") return;
  const std::string query = readQuery(fd);
  if (mode == "silent") {
    // Holds the connection open, unanswered, to the end of the lifetime.
    char sink[256];
    while (readable(fd) && ::read(fd, sink, sizeof sink) > 0) {
    }
  } else if (mode == "big") {
    sendAll(fd, numberedLines(3000));
  } else if (mode == "huge") {
    sendAll(fd, numberedLines(70000));
  } else if (mode == "twoparts") {
    sendAll(fd, "first part\r\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    sendAll(fd, "second part\r\n");
  } else if (mode == "binary") {
    sendAll(fd, binaryAnswer());
  } else if (mode == "echo") {
    sendAll(fd, "query=" + hex(query) + "\r\n");
  }
}

bool parse(int argc, char** argv, Options& o) {
  if (argc < 2) return false;
  o.mode = argv[1];
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string key = argv[i], value = argv[i + 1];
    if (key == "--address")
      o.address = value;
    else if (key == "--port")
      o.port = std::stoi(value);
    else if (key == "--lifetime")
      o.lifetimeSeconds = std::stoi(value);
    else
      return false;
  }
  for (const char* known : {"silent", "close", "big", "huge", "twoparts", "binary", "echo"})
    if (o.mode == known) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, o)) {
    std::fprintf(stderr,
                 "usage: %s silent|close|big|huge|twoparts|binary|echo [--address A] [--port P] "
                 "[--lifetime S]\n",
                 argv[0]);
    return 2;
  }
  deadline = Clock::now() + std::chrono::seconds(o.lifetimeSeconds);

  // An address with a colon is an IPv6 one.
  const bool ipv6 = o.address.find(':') != std::string::npos;
  const int listener = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
  const int on = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_storage addr{};
  socklen_t addrLen = 0;
  int parsed = 0;
  const auto port = htons(static_cast<uint16_t>(o.port));
  if (ipv6) {
    auto* a6 = reinterpret_cast<sockaddr_in6*>(&addr);
    a6->sin6_family = AF_INET6;
    a6->sin6_port = port;
    parsed = ::inet_pton(AF_INET6, o.address.c_str(), &a6->sin6_addr);
    addrLen = sizeof *a6;
  } else {
    auto* a4 = reinterpret_cast<sockaddr_in*>(&addr);
    a4->sin_family = AF_INET;
    a4->sin_port = port;
    parsed = ::inet_pton(AF_INET, o.address.c_str(), &a4->sin_addr);
    addrLen = sizeof *a4;
  }
  if (parsed != 1 || ::bind(listener, reinterpret_cast<sockaddr*>(&addr), addrLen) != 0 ||
      ::listen(listener, 8) != 0) {
    std::perror("finger_scripted_server");
    return 1;
  }
  while (readable(listener)) {
    const int fd = ::accept(listener, nullptr, nullptr);
    if (fd < 0) continue;
    serve(fd, o.mode);
    ::close(fd);
  }
  ::close(listener);
  return 0;
}
