#include "app/watch/watch_launcher.h"

#include "app/watch/watch_window.h"

WatchFrm* WatchLauncher::open(const QString& host) const {
  WatchRequest request;
  request.host = host;
  return open(request);
}

WatchFrm* WatchLauncher::open(const WatchRequest& request) const {
  if (!layer_) return nullptr;
  auto* w = new WatchFrm(*layer_);
  w->setAttribute(Qt::WA_DeleteOnClose);
  w->show();
  w->watch(request);
  return w;
}
