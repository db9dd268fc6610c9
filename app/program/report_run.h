// `netsonde --report HOST`: a watch of a fixed number of rounds with no
// window, on a core application's event loop, ending with the report.
#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/watch/watch_request.h"
#include "net/watch/watch_report.h"
#include "net/watch/watch_session.h"
#include "platform/platform.h"

class ProbeDriver;

struct ReportRequest {
  WatchRequest watch;  // its host is never empty
  int64_t count = 10;  // rounds
  net::ReportFormat format = net::ReportFormat::Text;
};

class ReportRun : public QObject {
  Q_OBJECT
 public:
  // The exit statuses.
  static constexpr int kAnswered = 0, kNeverAnswered = 1;
  // How long the reverse names of the hops may still take once the last
  // probe has been judged.
  static constexpr int kNamesWaitMs = 2000;

  // `progress`, when set, hears "Round 3 of 10" as each round begins.
  ReportRun(platform::Platform layer, const net::WatchClock& clock, ReportRequest request,
            std::function<void(const std::string&)> progress = {}, QObject* parent = nullptr);
  ~ReportRun() override;

  // Looks the host up, then sends the rounds; `finished` runs once, with the
  // exit status, when the report is ready or the watch cannot be.
  void start(std::function<void(int status)> finished);

  // Once finished: the report in its format, empty where there is none,
  // and what went wrong (for standard error), empty where nothing did.
  const std::string& output() const { return output_; }
  const std::string& error() const { return error_; }
  const net::WatchEngine& engine() const { return session_.engine(); }

 private:
  void lookupsPoll();
  void probed(bool newRound);
  void finish(int status);
  void writeReport();
  bool destinationAnswered() const;

  const net::WatchClock& clock_;
  ReportRequest request_;
  std::function<void(const std::string&)> progress_;
  std::function<void(int)> finished_;
  net::WatchSession session_;
  ProbeDriver* driver_;
  QTimer lookupTimer_;
  bool resolving_ = false, naming_ = false, done_ = false;
  int namesWaitedMs_ = 0;
  std::chrono::system_clock::time_point startedWall_{};
  std::string output_, error_;
};
