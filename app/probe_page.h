// What the Ping and Trace pages share: their output box, the checks before
// a run, the sizes of what they send, and the echo service they may use.
#pragma once

#include <cstdint>
#include <string>

#include "app/page.h"
#include "net/echo_request.h"
#include "platform/platform.h"

class OutputBox;
class QLineEdit;

namespace probing {

constexpr int32_t kIpHeaderSize = 20;
constexpr uint16_t kServiceRequestSize = 20;
constexpr uint32_t kServiceReplySize = 140;
constexpr uint32_t kServiceTimeoutMs = 10000;

// One run through the echo service: its handle, the request and the area
// each answer is written into.
class EchoServiceRun {
 public:
  EchoServiceRun(platform::IcmpApi& icmp, const std::string& peerIP);
  EchoServiceRun(const EchoServiceRun&) = delete;
  EchoServiceRun& operator=(const EchoServiceRun&) = delete;

  // Sends one echo with these options and waits for its answer.
  void send(platform::IpOptionInformation& options);
  uint32_t roundTrip() const;
  // The dotted address the answer came from.
  std::string replyAddress() const;
  // The TTL field of the answer's options.
  uint8_t replyTtl() const;
  void close();

 private:
  platform::IcmpApi& icmp_;
  platform::HANDLE handle_;
  uint32_t destination_;
  net::EchoRequest request_;
  alignas(platform::IcmpEchoReply) uint8_t reply_[kServiceReplySize] = {};
};

}  // namespace probing

class ProbePage : public Page {
  Q_OBJECT
 protected:
  ProbePage(PageHost& host, std::span<const ControlDesign> controls, const char* boxName,
            QWidget* parent);

  // What the box says when a run cannot start.
  struct RefusalTexts {
    std::string initError, noData, notConnected;
  };

  // Empties the box, takes the host typed into `hostField` and resolves it.
  // True once the box shows the peer's lines; otherwise the box says why
  // the run does not start.
  bool resolveTypedHost(const QLineEdit* hostField, const RefusalTexts& refusal);

  void append(const std::string& text);
  void setText(const std::string& text);
  // Has the box drawn at the next pass of the event loop, as a wait runs one.
  void repaintBox();
  // The error text of state().LastError, on a line of its own.
  void appendError();

  OutputBox* box_;
};
