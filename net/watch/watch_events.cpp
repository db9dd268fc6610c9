#include "net/watch/watch_events.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace net {

int WatchEventRules::silentLimit(int knownAtHop, const Known& known) const {
  // With k responders taking turns at random, one stays away for n rounds
  // with a chance of (1 - 1/k)^n: over 5 k^2 rounds that is below one in a
  // million for two responders and smaller still for more.
  const int k = std::max(knownAtHop, 1);
  const int turns = kSilentRounds * k * k;
  // A router that limits its answers misses rounds of its own: a run of
  // misses as likely as one in a million rounds is no silence either. The
  // share is smoothed, since a few rounds tell it only roughly.
  const int seen = known.lastRound - known.firstRound + 1;
  if (seen < kSilentRounds || known.missed == 0) return turns;
  const double missShare = std::min(0.9, (known.missed + 1.0) / (seen + 2.0));
  const int run = static_cast<int>(std::ceil(std::log(1e-6) / std::log(missShare)));
  return std::max(turns, std::min(run, kMostSilentRounds));
}

std::vector<WatchEvent> WatchEventRules::round(const RoundHeard& heard,
                                               const std::string& timeOfDay) {
  ++round_;
  std::vector<WatchEvent> events;
  const bool learning = round_ <= kLearningRounds;

  if (heard.destinationHop > 0) {
    if (destinationHop_ > 0 && heard.destinationHop != destinationHop_ && !learning) {
      WatchEvent e{timeOfDay, WatchEventKind::DestinationMoved};
      e.hop = heard.destinationHop;
      e.was = destinationHop_;
      e.now = heard.destinationHop;
      events.push_back(e);
    }
    destinationHop_ = heard.destinationHop;
  }

  for (auto& [hop, addresses] : known_) {
    if (hop > heard.lastHop) continue;  // not probed: silence says nothing
    for (auto it = addresses.begin(); it != addresses.end();) {
      const int limit = silentLimit(static_cast<int>(addresses.size()), it->second);
      const int quiet = round_ - it->second.lastRound;
      if (quiet >= limit) {
        WatchEvent e{timeOfDay, WatchEventKind::Silent, hop, it->first};
        e.rounds = quiet;
        events.push_back(e);
        it = addresses.erase(it);
      } else {
        ++it;
      }
    }
  }

  for (const auto& [hop, from] : heard.answers) {
    auto& atHop = known_[hop];
    for (const WatchAddress& address : from) {
      auto it = atHop.find(address);
      if (it != atHop.end()) {
        it->second.missed += round_ - it->second.lastRound - 1;
        it->second.lastRound = round_;
        continue;
      }
      if (!learning) {
        WatchEvent e{timeOfDay, WatchEventKind::NewResponder, hop, address};
        // The one it replaces: a known address that did not answer this
        // round while the new one did, on a hop with a single path.
        if (atHop.size() == 1 && atHop.begin()->second.lastRound < round_)
          e.replaced = atHop.begin()->first;
        events.push_back(e);
      }
      atHop[address] = Known{round_, round_, 0};
    }
  }
  return events;
}

std::vector<WatchEvent> WatchEventRules::pathMtu(int bytes, const std::string& timeOfDay) {
  std::vector<WatchEvent> events;
  if (mtu_ > 0 && bytes != mtu_) {
    WatchEvent e{timeOfDay, WatchEventKind::MtuChanged};
    e.was = mtu_;
    e.now = bytes;
    events.push_back(e);
  }
  mtu_ = bytes;
  return events;
}

void WatchEventRules::clear() {
  round_ = 0;
  known_.clear();
  destinationHop_ = 0;
  mtu_ = 0;
}

namespace {

std::string named(const WatchAddress& a,
                  const std::function<std::string(const WatchAddress&)>& nameOf) {
  const std::string name = nameOf ? nameOf(a) : std::string();
  return name.empty() ? a.text() : a.text() + " (" + name + ")";
}

}  // namespace

std::string eventText(const WatchEvent& e,
                      const std::function<std::string(const WatchAddress&)>& nameOf) {
  const std::string hop = "Hop " + std::to_string(e.hop) + ": ";
  std::string what;
  switch (e.kind) {
    case WatchEventKind::NewResponder:
      what = hop + named(e.address, nameOf) +
             (e.replaced.empty() ? " answers" : " answers in place of " + e.replaced.text());
      break;
    case WatchEventKind::Silent:
      what = hop + named(e.address, nameOf) + " has not answered for " + std::to_string(e.rounds) +
             " rounds";
      break;
    case WatchEventKind::DestinationMoved:
      what = std::string("The destination is now ") + (e.now < e.was ? "nearer" : "farther") +
             ": hop " + std::to_string(e.now) + ", was hop " + std::to_string(e.was);
      break;
    case WatchEventKind::MtuChanged:
      what = "Path MTU " + std::to_string(e.now) + " bytes, was " + std::to_string(e.was);
      break;
  }
  return what;
}

std::string eventLine(const WatchEvent& e,
                      const std::function<std::string(const WatchAddress&)>& nameOf) {
  return e.timeOfDay + "  " + eventText(e, nameOf);
}

std::string localTimeOfDay(std::chrono::system_clock::time_point at) {
  const std::time_t t = std::chrono::system_clock::to_time_t(at);
  std::tm local{};
  localtime_r(&t, &local);
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

}  // namespace net
