// The thread that reads every unprivileged ICMP socket of the process.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/linux/ip_address.h"
#include "platform/linux/system_calls.h"
#include "platform/wire/echo_match_book.h"
#include "platform/wire/icmp_parse.h"

namespace platform {

// One endpoint as the hub sees it. Members below `ready` are guarded by the
// hub's mutex.
struct DgramChannel {
  int family = AF_INET;
  int sock = -1;
  int ready = -1;  // counting eventfd: one count per queued datagram
  bool registered = false;
  bool connected = false;
  // Hears only the answers to its own requests, and no other channel hears
  // them, connected or not.
  bool apart = false;
  IpAddress peer;
  IpAddress local;  // unspecified until bound
  // What it sent, under an identifier and sequence numbers of its own (the
  // kernel then puts the socket's own identifier on the wire) and each
  // with a nonce: only the answers that carry it are handed on, and each
  // once, so that another user who reads them can neither forge nor replay
  // one.
  std::unique_ptr<OwnEchoBook> book;
  std::vector<uint8_t> lastRequest;  // as it left, nonce included
  uint64_t reportsSeen = 0;
  struct Queued {
    std::vector<uint8_t> bytes;
    IpAddress from;
  };
  std::deque<Queued> queue;

  ~DgramChannel() {
    if (sock >= 0) sys().close(sock);
    if (ready >= 0) sys().close(ready);
  }
};

struct HubRun;
struct Received;

// Reads every unprivileged ICMP socket of the process and hands each
// datagram to the endpoints that a raw socket in their place would get.
//
// Lifecycle: the first add() starts a thread; the remove() of the last
// channel stops it and is the one caller that joins it, after letting go of
// the mutex, so add() never waits for a thread to end and never meets a
// handle that another caller is joining.
//
// It is one object for the whole process because an unconnected endpoint
// must see the ICMP that reaches every other endpoint, as a raw socket
// would: only one reader that holds all the sockets can hand it on.
class DgramHub {
 public:
  static DgramHub& instance();

  std::mutex mu;

  // 0, or the errno that kept the hub from serving `channel`.
  int add(const std::shared_ptr<DgramChannel>& channel);

  // Returns once the hub's thread holds no reference to `channel` any more,
  // so that dropping the caller's reference closes its socket at once.
  void remove(const std::shared_ptr<DgramChannel>& channel);

  ssize_t pop(DgramChannel& c, uint8_t* buf, size_t len, IpAddress* from);

  // Caller holds `mu`.
  void readErrors(DgramChannel& c);

  // Caller holds `mu`. An ICMPv6 report comes as the message the router
  // sent, without its IPv6 header, as a raw ICMPv6 socket gives it.
  void readError6(DgramChannel& c, const Received& r, const uint8_t* quoted, size_t n,
                  const uint8_t* control);

 private:
  DgramHub() = default;

  static void wake(const HubRun& run);

  void serve(HubRun& run);

  void readMessages(DgramChannel& c);

  static IpAddress localAddress(const DgramChannel& c);

  static std::optional<uint16_t> identifier(const DgramChannel& c);

  static bool addressedTo(const DgramChannel& c, const IpAddress& destination);

  // A raw socket gets what is addressed to its bound address and, once
  // connected, only what its peer sent; an unconnected one sees the ICMP
  // meant for every endpoint.
  void distribute(const DgramChannel& origin, const uint8_t* datagram, size_t len,
                  const IpAddress& source, const IpAddress& destination);

  std::shared_ptr<HubRun> run_;  // the serving run; none while no channel is open
  std::thread thread_;           // its thread, joined by the remove() that stops it
  std::vector<std::shared_ptr<DgramChannel>> channels_;
  uint64_t generation_ = 0;
  std::condition_variable released_;
  std::condition_variable changed_;
  // Read areas, under `mu`: a reply is read whole, since its nonce is at
  // its end, and cut only after its check.
  std::vector<uint8_t> message_ = std::vector<uint8_t>(65536);
  std::vector<uint8_t> datagram_ = std::vector<uint8_t>(65536 + icmp::kIpHeaderSize);
};

}  // namespace platform
