// The echo service's wait for an answer, over a scripted endpoint: what it
// reads, when it sleeps, and how each end of the wait is told. The
// endpoint's descriptor is an eventfd that the script makes readable, so
// the wait's poll is real.
#include "platform/linux/icmp/answer_wait.h"

#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace platform;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// What recvFrom gives in turn: a message of that length (> 0), or -errno.
// When the script runs out, -EAGAIN.
class ScriptedEndpoint : public IcmpEndpoint {
 public:
  explicit ScriptedEndpoint(std::deque<ssize_t> script) : reads_(std::move(script)) {}
  ~ScriptedEndpoint() override { close(fd_); }

  // A message that comes `after` the wait began, readable once it came.
  void arriveLater(ssize_t length, std::chrono::milliseconds after) {
    late_ = std::thread([this, length, after] {
      std::this_thread::sleep_for(after);
      {
        std::lock_guard lock(mu_);
        reads_.push_back(length);
      }
      const uint64_t one = 1;
      if (write(fd_, &one, sizeof one) != sizeof one) ADD_FAILURE() << "eventfd write";
    });
  }
  void join() {
    if (late_.joinable()) late_.join();
  }

  int family() const override { return AF_INET; }
  int pollFd() const override { return fd_; }
  const char* kind() const override { return "scripted"; }
  int bind(const IpAddress&) override { return 0; }
  int connect(const IpAddress&) override { return 0; }
  int setTtl(int) override { return 0; }
  ssize_t send(const uint8_t*, size_t len) override { return static_cast<ssize_t>(len); }
  ssize_t sendTo(const uint8_t*, size_t len, const IpAddress&) override {
    return static_cast<ssize_t>(len);
  }
  ssize_t recvFrom(uint8_t*, size_t, IpAddress*) override {
    std::lock_guard lock(mu_);
    ++reads;
    if (reads_.empty()) {
      uint64_t count;
      if (read(fd_, &count, sizeof count) < 0) {
        // Not readable: nothing to clear.
      }
      return -EAGAIN;
    }
    const ssize_t n = reads_.front();
    reads_.pop_front();
    return n;
  }

  int reads = 0;  // calls of recvFrom

 private:
  std::mutex mu_;
  std::deque<ssize_t> reads_;
  std::thread late_;
  int fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
};

struct Outcome {
  AnswerWait::End end;
  int error;
  size_t taken;  // the length of the message taken, 0 for none
};

Outcome waitOn(ScriptedEndpoint& e, std::chrono::milliseconds limit, size_t answerLength) {
  std::vector<uint8_t> area(64);
  size_t taken = 0;
  const AnswerWait w = awaitAnswer(e, Clock::now() + limit, area, nullptr, [&](size_t n) {
    if (n != answerLength) return false;
    taken = n;
    return true;
  });
  return {w.end, w.error, taken};
}

TEST(AnswerWait, ReadsWhatWaitsAndTellsHowTheWaitEnded) {
  struct Case {
    const char* what;
    std::deque<ssize_t> waiting;  // before the wait begins
    Outcome expected;
  };
  // The answer is 48 bytes long; anything else is another's message.
  const Case cases[] = {
      {"the answer waits already", {48}, {AnswerWait::Answered, 0, 48}},
      {"others' messages before it", {30, 20, 48}, {AnswerWait::Answered, 0, 48}},
      {"an interrupted read, then the answer", {-EINTR, 48}, {AnswerWait::Answered, 0, 48}},
      {"nothing comes", {}, {AnswerWait::TimedOut, 0, 0}},
      {"only others' messages", {30, 30}, {AnswerWait::TimedOut, 0, 0}},
      {"the endpoint hung up", {-EPIPE, 48}, {AnswerWait::Failed, EPIPE, 0}},
      {"a failure after another's message",
       {30, -ECONNREFUSED},
       {AnswerWait::Failed, ECONNREFUSED, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedEndpoint e(c.waiting);
    const auto t0 = Clock::now();
    const Outcome o = waitOn(e, 200ms, 48);
    const auto took = Clock::now() - t0;
    EXPECT_EQ(o.end, c.expected.end);
    EXPECT_EQ(o.error, c.expected.error);
    EXPECT_EQ(o.taken, c.expected.taken);
    if (c.expected.end == AnswerWait::TimedOut)
      EXPECT_GE(took, 200ms) << "the whole time limit";
    else
      EXPECT_LT(took, 150ms) << "no sleep when the end waited already";
  }
}

TEST(AnswerWait, AnAnswerThatComesLaterEndsTheSleep) {
  ScriptedEndpoint e({30});
  e.arriveLater(48, 50ms);
  const auto t0 = Clock::now();
  const Outcome o = waitOn(e, 3000ms, 48);
  const auto took = Clock::now() - t0;
  e.join();
  EXPECT_EQ(o.end, AnswerWait::Answered);
  EXPECT_EQ(o.taken, 48u);
  EXPECT_GE(took, 50ms);
  EXPECT_LT(took, 2000ms) << "woken by the answer, not by the time limit";
}

TEST(AnswerWait, AWaitWhoseTimeIsUpReadsNothing) {
  ScriptedEndpoint e({48});
  std::vector<uint8_t> area(64);
  const AnswerWait w =
      awaitAnswer(e, Clock::now() - 1ms, area, nullptr, [](size_t) { return true; });
  EXPECT_EQ(w.end, AnswerWait::TimedOut);
  EXPECT_EQ(e.reads, 0);
}

}  // namespace
