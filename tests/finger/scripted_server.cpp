// A finger server that misbehaves on purpose, for the page's tests:
//
//   finger_scripted_server <mode> [--address A] [--port P] [--lifetime S]
//
// It takes one connection after another on A:P (default 0.0.0.0:79) and
// answers each as the mode says:
//   silent  reads the query and never answers
//   close   closes the connection at once
//   big     reads the query and sends 3000 bytes of numbered lines
//   binary  reads the query and sends bytes that are not all text
//   echo    reads the query and sends back its bytes in hex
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
#include <vector>

#include "tests/finger/hex.h"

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

std::string bigAnswer() {
  std::string s;
  for (int i = 1; s.size() < 3000; ++i)
    s += "line " + std::to_string(i) + " of the long answer\r\n";
  return s.substr(0, 3000);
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
    sendAll(fd, bigAnswer());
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
  return o.mode == "silent" || o.mode == "close" || o.mode == "big" || o.mode == "binary" ||
         o.mode == "echo";
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, o)) {
    std::fprintf(stderr,
                 "usage: %s silent|close|big|binary|echo [--address A] [--port P] [--lifetime S]\n",
                 argv[0]);
    return 2;
  }
  deadline = Clock::now() + std::chrono::seconds(o.lifetimeSeconds);

  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  const int on = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(o.port));
  if (::inet_pton(AF_INET, o.address.c_str(), &addr.sin_addr) != 1 ||
      ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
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
