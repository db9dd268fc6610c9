// What a watch window is asked to watch, and how: from the command line or
// a page's Watch button.
#pragma once

#include <QString>

#include "net/watch/watch_flow.h"
#include "net/watch/watch_protocol.h"

struct WatchRequest {
  QString host;  // empty: the window waits for one
  net::WatchProtocol protocol;
  double intervalS = 1.0;
  net::WatchFlow flow = net::WatchFlow::Varying;
  bool asn = false;
};
