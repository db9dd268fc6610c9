/*
 * Runs one watch without a window and turns it into a report and an exit status. start() begins a
 * host lookup, which lookupsPoll() follows on a timer; once there is an address, the driver sends
 * the rounds and reports to probed(). After the last round probed() halts the driver, and
 * lookupsPoll() waits a little for names before the report is written. Each path ends in finish(),
 * with output_ or error_ filled beforehand.
 */
#include "app/program/report_run.h"

#include "app/watch/probe_driver.h"
#include "net/watch/watch_report_period.h"

namespace {

constexpr int kLookupPollMs = 100;

// Reads the state that session_.start() leaves, so it is asked after that call. An empty result
// lets the rounds begin; any other text ends the run as its error.
std::string proberTrouble(const net::WatchSession& s) {
  const std::string name = net::protocolName(s.protocol().kind);
  switch (s.proberState()) {
    case net::ProberState::NoProbes:
      return "no probe leaves: this program was built without its probes.";
    case net::ProberState::Refused:
      if (s.protocol().kind == platform::ProbeKind::IcmpEcho)
        return "ICMP is refused to this user: it needs the ICMP helper, unprivileged ICMP "
               "sockets or root; --proto udp and --proto tcp need no privilege.";
      return name + " probes are refused to this user here.";
    case net::ProberState::OpenFailed:
      return name + " probes cannot be opened here for this address's family (error " +
             std::to_string(s.proberError()) + ").";
    case net::ProberState::None:
    case net::ProberState::Open:
      break;
  }
  return {};
}

}  // namespace

ReportRun::ReportRun(platform::Platform layer, const net::WatchClock& clock, ReportRequest request,
                     std::function<void(const std::string&)> progress, QObject* parent)
    : QObject(parent),
      clock_(clock),
      request_(std::move(request)),
      progress_(std::move(progress)),
      session_(layer, clock_, reinterpret_cast<platform::HWND>(this)),
      driver_(new ProbeDriver(
          session_, clock_, [this](bool newRound) { probed(newRound); }, this)) {
  lookupTimer_.setInterval(kLookupPollMs);
  connect(&lookupTimer_, &QTimer::timeout, this, &ReportRun::lookupsPoll);
}

// driver_ is a child object, which ~QObject deletes after session_ has gone, so it is halted here
// while the session still exists.
ReportRun::~ReportRun() {
  // The notifiers go before the descriptors they watch.
  driver_->halt();
  session_.stop();
}

void ReportRun::start(std::function<void(int)> finished) {
  finished_ = std::move(finished);
  session_.setProtocol(request_.watch.protocol);
  session_.setFlow(request_.watch.flow);
  session_.setAsn(request_.watch.asn);
  session_.engine().setInterval(request_.watch.intervalS);
  session_.lookups().resolve(request_.watch.host.toStdString());
  resolving_ = true;
  lookupTimer_.start();
  // An answer that is already there is taken without waiting 100 ms for the first tick, so
  // `finished` may run before start() returns.
  lookupsPoll();
}

// The timer keeps calling this during the rounds too, so names are collected while neither
// resolving_ nor naming_ is set.
void ReportRun::lookupsPoll() {
  session_.lookups().poll();
  session_.pollAsn();
  if (resolving_) {
    const auto r = session_.lookups().takeResolved();
    if (!r) return;
    resolving_ = false;
    if (!r->found) {
      error_ = "No address found for " + request_.watch.host.toStdString() + ".";
      finish(kNeverAnswered);
      return;
    }
    session_.start(r->address);
    session_.engine().setRoundLimit(request_.count);
    startedWall_ = std::chrono::system_clock::now();
    if (const std::string trouble = proberTrouble(session_); !trouble.empty()) {
      error_ = trouble;
      finish(kNeverAnswered);
      return;
    }
    driver_->run();
    return;
  }
  if (naming_) {
    // Counts calls, not measured time: probed() makes the first call itself, so the limit of 2000
    // ms is met at the 20th call, after 19 ticks or about 1.9 seconds.
    namesWaitedMs_ += kLookupPollMs;
    const bool asking =
        session_.lookups().pending() || (session_.asn() && session_.asn()->pending());
    if (!asking || namesWaitedMs_ >= kNamesWaitMs) {
      naming_ = false;
      writeReport();
      finish(destinationAnswered() ? kAnswered : kNeverAnswered);
    }
  }
}

void ReportRun::probed(bool newRound) {
  const net::WatchEngine& e = session_.engine();
  // Wall time at the start plus the engine's elapsed seconds, so a system clock set during the run
  // does not shift the events against each other.
  const auto at = startedWall_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                     std::chrono::duration<double>(e.secondsSinceStart()));
  if (eventLog_.update(session_.engine(), at) &&
      eventLog_.events().back().kind == net::WatchEventKind::DestinationMoved)
    session_.searchPathMtu();
  if (session_.pollPathMtu())
    eventLog_.pathMtu(*session_.pathMtu().mtu(), at, session_.engine().secondsSinceStart());
  if (newRound && progress_)
    progress_("Round " + std::to_string(e.rounds()) + " of " + std::to_string(request_.count));
  // naming_ and done_ keep a further call from entering the last phase twice.
  if (!e.roundsDone() || naming_ || done_) return;
  driver_->halt();
  naming_ = true;
  lookupsPoll();
}

bool ReportRun::destinationAnswered() const {
  const net::WatchEngine& e = session_.engine();
  return e.destinationHop() > 0 && !e.unreachable() && e.hop(e.destinationHop()).received() > 0;
}

void ReportRun::writeReport() {
  const net::WatchEngine& e = session_.engine();
  net::WatchReport r;
  r.target = request_.watch.host.toStdString();
  r.address = e.target().text();
  // A scoped address keeps its scope number: fe80::1 with scope 2 becomes fe80::1%2.
  if (e.target().scope != 0) r.address += "%" + std::to_string(e.target().scope);
  r.protocol = session_.protocol();
  r.start = net::isoLocalTime(startedWall_);
  r.end = net::isoLocalTime(std::chrono::system_clock::now());
  r.intervalS = e.effectiveIntervalS();
  r.rounds = e.rounds();
  const auto startMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(startedWall_.time_since_epoch());
  net::AddressText asOf;
  if (session_.asn())
    asOf = [this](const net::WatchAddress& a) { return session_.asn()->cellOf(a); };
  r.asn = session_.asn() != nullptr;
  r.rows = net::periodReportRows(
      e, [this](const net::WatchAddress& a) { return session_.lookups().nameOf(a); }, asOf, {},
      startMs.count());
  r.events = net::reportEvents(
      eventLog_, [this](const net::WatchAddress& a) { return session_.lookups().nameOf(a); });
  if (const auto mtu = session_.pathMtu().mtu()) {
    r.pathMtu = *mtu;
    r.pathMtuLoweredAt = session_.pathMtu().loweredAt();
  }
  output_ = net::formatReport(r, request_.format);
}

// done_ makes a second call do nothing. The callback comes last, when the timer, driver and
// session have stopped and the results can be read.
void ReportRun::finish(int status) {
  if (done_) return;
  done_ = true;
  lookupTimer_.stop();
  driver_->halt();
  session_.stop();
  if (finished_) finished_(status);
}
