// The helper's serving: the requests of its one client on the control
// channel, the endpoints they open, and the answers of the raw sockets
// handed on to the endpoints they belong to (echo_book.h). It owns no
// descriptor but the data channels it was given; start-up, the privilege
// drop and the poll loop are the program's.
#pragma once

#include <poll.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/helper/broadcast_list.h"
#include "platform/helper/channels.h"
#include "platform/helper/echo_book.h"
#include "platform/helper/identity.h"
#include "platform/wire/icmp_helper_protocol.h"

namespace platform::helper {

class Dispatcher {
 public:
  struct Sockets {
    int control = kControlFd;  // the client's channel
    int raw = -1;              // the ICMP socket
    int raw6 = -1;             // the ICMPv6 socket, or -1 where the host has no IPv6
  };
  Dispatcher(Sockets sockets, const Identity& identity, const ControlChannel& control,
             InterfaceReader interfaces = {});
  ~Dispatcher();
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  // One request from the control channel; false when the client has gone.
  bool serveRequest();
  // One record as read from the control channel, with the one descriptor
  // it carried (-1: none; more than one is refused before this), which
  // the dispatcher keeps or closes. Every record gets its kResult, but an
  // echo sent with kResultOnData: only its failure, on its endpoint's data
  // channel.
  void serveRecord(const uint8_t* record, size_t len, int passed);

  // How many datagrams one relay reads at most before it returns, and how
  // many answers it hands on: all it reads, or the first.
  static constexpr int kReadsPerRelay = 64;
  static constexpr int kAll = kReadsPerRelay;
  static constexpr int kFirstAnswer = 1;
  // Hands on what waits on the raw sockets, if it answers our own requests.
  void relayDatagrams(int answers = kAll);
  void relayMessages6(int answers = kAll);

  // Descriptors to wait on: the control channel, the raw sockets (the IPv6
  // one -1 if there is none, which poll passes over), then each endpoint's
  // data channel.
  void pollSet(std::vector<pollfd>& fds) const;
  static constexpr size_t kFirstChannel = 3;
  // Serves what the poll saw on the data channels: forgets the endpoints
  // whose data channel the client closed, and reads and drops whatever
  // the client wrote into one (no record goes that way), closing the
  // descriptors it carried, so that nothing it sends there is kept.
  void serveChannels(const std::vector<pollfd>& fds);

  size_t endpoints() const { return endpoints_.size(); }

 private:
  struct Endpoint {
    uint16_t id;
    int data;           // its data channel
    ino_t channel = 0;  // the data channel's socket inode
    bool v6 = false;
    uint32_t local = 0;
    uint32_t peer = 0;
    Address6 local6, peer6;
    bool connected = false;
  };

  Endpoint* find(uint16_t id);
  int32_t perform(const Message& m, int passed);
  int32_t open(uint16_t id, int data, bool v6);
  // Of one family (the traits Inet4 or Inet6 of the implementation).
  template <class Family>
  int32_t perform(Endpoint& e, const Message& m);
  template <class Family>
  int32_t echo(const Endpoint& e, const Message& m);
  // `m`, a datagram that answers endpoint `asker`, to each endpoint that
  // takes it.
  template <class Family>
  void deliver(uint16_t asker, const typename Family::Address& source,
               const typename Family::Address& to, Message m);
  void sendResult(const Message& request, int32_t result);
  // Answers a record that breaks the rules.
  void refuse(const uint8_t* record, size_t len);

  // Whether a data channel of inode `own` and peer `peer` is one of the
  // channels already held, or connected to one.
  bool holds(ino_t own, ino_t peer) const;

  Sockets sockets_;
  ControlChannel control_;
  EchoBook book_;
  TokenBucket bucket_;
  int diagnostics_;  // asks the kernel for a data channel's peer
  WatchedBroadcastList broadcasts_;
  std::vector<Endpoint> endpoints_;
};

// Writes `m` to `fd` as one record, without waiting; a record that cannot
// go is lost, as a datagram would be.
void sendMessage(int fd, const Message& m);

}  // namespace platform::helper
