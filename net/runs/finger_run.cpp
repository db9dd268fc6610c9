#include "net/runs/finger_run.h"

#include <string_view>

#include "net/error_texts.h"
#include "net/runs/finger_answer.h"
#include "net/runs/socket_set.h"
#include "net/socket_address.h"

namespace net {
namespace {

using Clock = std::chrono::steady_clock;

platform::TimeVal timeValOf(Clock::duration d) {
  const auto us = std::chrono::ceil<std::chrono::microseconds>(d).count();
  return {static_cast<int32_t>(us / 1000000), static_cast<int32_t>(us % 1000000)};
}

// One finger query on the run's socket, which it closes on every way out.
class FingerRun {
 public:
  FingerRun(MainState& state, platform::SocketApi& sockets, RunOutput& out)
      : s_(state), sockets_(sockets), out_(out) {}
  FingerRun(const FingerRun&) = delete;
  FingerRun& operator=(const FingerRun&) = delete;
  ~FingerRun() {
    if (!open_) return;
    SetZero(s_.ReadSet);
    s_.LastResult = sockets_.closesocket(s_.SocketHandle);
  }

  void run(const std::string& queryLine, const MonotonicClock& now) {
    if (!openSocket() || !connectToServer() || !send(queryLine)) {
      s_.LastError = sockets_.WSAGetLastError();
      append(std::string(errorText(s_.LastError)));
      return;
    }
    append("Finger Command sent. Waiting for reply..." + s_.CrLf);
    out_.showProgress();
    readAnswer(now);
    out_.showProgress();
  }

 private:
  void append(const std::string& line) { out_.append(s_.CrLf + line); }

  bool openSocket() {
    ipv6_ = s_.PeerSockAddr.si_family == platform::AF_INET6_;
    s_.SocketHandle = sockets_.socket(ipv6_ ? platform::AF_INET6_ : platform::AF_INET_,
                                      platform::SOCK_STREAM_, platform::IPPROTO_TCP_);
    open_ = s_.SocketHandle != platform::INVALID_SOCKET;
    return open_;
  }

  bool connectToServer() {
    if (ipv6_) {
      // The kernel picks the source address.
      platform::SockAddrIn6 peer = s_.PeerSockAddr.Ipv6;
      peer.sin6_port = (platform::htons)(kFingerPort);
      s_.LastResult = sockets_.connect6(s_.SocketHandle, &peer, sizeof peer);
      return s_.LastResult == 0;
    }
    s_.PeerAddr = ipv4Address(s_.PeerIP, kFingerPort);
    s_.PeerAddrLen = sizeof s_.PeerAddr;
    s_.LocalAddr = ipv4Address(s_.OwnIP);
    s_.LocalAddrLen = sizeof s_.LocalAddr;
    // A failed bind shows in the connect that follows.
    s_.LastResult = sockets_.bind(s_.SocketHandle, &s_.LocalAddr, s_.LocalAddrLen);
    s_.LastResult = sockets_.connect(s_.SocketHandle, &s_.PeerAddr, s_.PeerAddrLen);
    return s_.LastResult == 0;
  }

  bool send(const std::string& queryLine) {
    SetZero(s_.WriteSet);
    SetZero(s_.ExceptSet);
    s_.SelectTimeout = {static_cast<int32_t>(kFingerAnswerTime.count()), 0};
    // The sets are shared with the ping and trace pages; this wait is on
    // this socket alone.
    waitOnThisSocketAlone();
    const auto length = static_cast<int32_t>(queryLine.size());
    // On the connected stream the address adds nothing to a plain send.
    s_.LastResult = ipv6_ ? sockets_.send(s_.SocketHandle, queryLine.data(), length, 0)
                          : sockets_.sendto(s_.SocketHandle, queryLine.data(), length, 0,
                                            &s_.PeerAddr, s_.PeerAddrLen);
    return s_.LastResult != platform::SOCKET_ERROR;
  }

  void waitOnThisSocketAlone() {
    SetZero(s_.ReadSet);
    SetAdd(s_.SocketHandle, s_.ReadSet);
  }

  // Reads until the server closes, the limit is reached or more came than
  // is kept, then shows the answer and how it ended.
  void readAnswer(const MonotonicClock& now) {
    // Each read lands in the shared receive area.
    if (s_.RecvBuf.size() < static_cast<size_t>(kFingerReadSize))
      s_.RecvBuf.assign(static_cast<size_t>(kFingerReadSize), ' ');
    FingerAnswer answer;
    Clock::time_point at = now();
    const Clock::time_point deadline = at + kFingerAnswerTime;
    bool timedOut = false;
    for (bool first = true;; first = false) {
      if (at >= deadline) {
        timedOut = true;
        break;
      }
      if (!first) {
        s_.SelectTimeout = timeValOf(deadline - at);
        waitOnThisSocketAlone();
      }
      s_.LastResult =
          sockets_.select(0, &s_.ReadSet, &s_.WriteSet, &s_.ExceptSet, &s_.SelectTimeout);
      if (s_.LastResult <= 0) {
        timedOut = true;  // a failed wait ends the answer as the limit does
        break;
      }
      s_.LastResult = sockets_.recv(s_.SocketHandle, s_.RecvBuf.data(), kFingerReadSize, 0);
      if (s_.LastResult <= 0) break;  // closed, or the connection failed
      answer.add(std::string_view(s_.RecvBuf).substr(0, static_cast<size_t>(s_.LastResult)));
      if (answer.cut()) break;
      at = now();
    }
    if (answer.empty() && timedOut) {
      append("Time Out");
      return;
    }
    append(answer.text());
    if (answer.cut())
      append("(answer cut at " + std::to_string(kFingerAnswerLimit) + " bytes)");
    else if (timedOut)
      append("Time Out");
  }

  MainState& s_;
  platform::SocketApi& sockets_;
  RunOutput& out_;
  bool ipv6_ = false;
  bool open_ = false;
};

}  // namespace

void RunFinger(MainState& state, platform::SocketApi& sockets, RunOutput& out,
               const std::string& queryLine, const MonotonicClock& now) {
  FingerRun(state, sockets, out).run(queryLine, now);
}

}  // namespace net
