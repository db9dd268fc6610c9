// The services scan: for each port from 1 to 1000 and each protocol asked
// for, one asynchronous service lookup and its wait of a bounded number of
// passes. What it finds goes to a ScanOutput; it holds no toolkit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "net/main_state.h"
#include "net/wait_services.h"
#include "platform/platform.h"

namespace net {

enum class ScanProtocols { Tcp, Udp, Both };

struct FoundService {
  int32_t port = 0;
  std::string name, protocol, alias;
};

// What the scan tells the page that shows it.
class ScanOutput {
 public:
  virtual ~ScanOutput() = default;
  // Asked at every port: the choice may change while the scan runs.
  virtual ScanProtocols protocols() = 0;
  virtual void started() = 0;
  // After each lookup: the port it was for, and the service it found.
  virtual void lookedUp(int32_t port, const FoundService* found) = 0;
  // After a lookup when the scan goes on: what was found may be shown.
  virtual void showProgress() = 0;
  // After the last port, a Stop, or a lookup that could not be started.
  virtual void ended() = 0;

 protected:
  ScanOutput() = default;
  ScanOutput(const ScanOutput&) = default;
  ScanOutput& operator=(const ScanOutput&) = default;
};

constexpr int32_t kFirstScanPort = 1;
constexpr int32_t kLastScanPort = 1000;

class ServicesScan {
 public:
  // Scans state.ScanPort over the ports. A lookup that cannot be started
  // ends the scan with its error in state.LastError; state.ScanStop set to
  // -1 ends it after the current lookup.
  void run(MainState& state, platform::Platform& platform, WaitServices& waits, ScanOutput& out);

 private:
  static constexpr size_t kReplySize = 1024;

  // One lookup and its wait; false when the lookup could not be started.
  bool lookUp(MainState& state, platform::Platform& platform, WaitServices& waits,
              const char* proto, uint32_t completion, FoundService& found);

  // The reply area outlives every lookup made into it, so that a completion
  // arriving after its wait gave up still writes valid memory.
  alignas(alignof(void*)) char reply_[kReplySize] = {};
};

}  // namespace net
