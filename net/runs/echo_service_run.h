// One run through the layer's echo service, of either family: its handle,
// the request, the reply area, and what each echo's answer says.
#pragma once

#include <cstdint>
#include <string>

#include "net/echo_request.h"
#include "net/main_state.h"
#include "platform/platform.h"

namespace net {

constexpr uint16_t kServiceRequestSize = 20;
constexpr uint32_t kServiceReplySize = 140;
constexpr uint32_t kServiceTimeoutMs = 10000;

// What became of one echo, read from the service's return value, the
// layer's last error and the first reply record.
struct EchoOutcome {
  enum Kind {
    Answered,    // someone answered: the destination or a router's report
    TimedOut,    // nothing came within the time limit
    Failed,      // the service gave up on the echo with a status of its own
    LayerError,  // this host could not send it: no access, refused, rate limit
  };
  Kind kind = TimedOut;
  uint32_t status = 0;  // Answered, Failed: the status in the service's numbering
  int32_t error = 0;    // LayerError: the code that error texts read
  std::string from;     // Answered: the address that answered
  uint32_t roundTrip = 0;
  // Answered by the destination itself. IPv4 tells it, as it always has,
  // by the time to live the service fills in for the destination's reply
  // alone; the IPv6 record has no options, so its twin is a reply whose
  // status is a success.
  bool fromDestination = false;
};

// Reads one echo's outcome. A zero return with a status of the service
// (11000 and up) is the service's verdict on the echo; any other code is
// the layer's own failure to send.
EchoOutcome decodeEchoOutcome(uint32_t returned, int32_t lastError, const uint8_t* reply,
                              bool ipv6);

// The text a ping shows for an echo that failed with `status`.
std::string echoStatusText(uint32_t status);
// The statuses of a destination-unreachable report.
bool isUnreachableStatus(uint32_t status);

class EchoServiceRun {
 public:
  // Opens the service for the family of the peer the state names.
  EchoServiceRun(platform::Platform& platform, const MainState& state);
  ~EchoServiceRun();
  EchoServiceRun(const EchoServiceRun&) = delete;
  EchoServiceRun& operator=(const EchoServiceRun&) = delete;

  // False when the service could not be opened; openError() says why.
  bool opened() const;
  int32_t openError() const { return openError_; }

  // Bits a ping reports sent: the request, the 8-byte ICMP header and the
  // family's IP header.
  int32_t sentBits() const;

  // Sends one echo with these options and waits for its answer.
  EchoOutcome send(const platform::IpOptionInformation& options);

 private:
  platform::Platform& platform_;
  bool ipv6_;
  platform::HANDLE handle_;
  int32_t openError_ = 0;
  uint32_t destination_ = 0;
  platform::SockAddrIn6 destination6_{};
  EchoRequest request_;
  alignas(8) uint8_t reply_[kServiceReplySize] = {};
};

}  // namespace net
