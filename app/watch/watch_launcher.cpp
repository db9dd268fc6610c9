#include "app/watch/watch_launcher.h"

#include "app/watch/watch_window.h"

WatchFrm* WatchLauncher::open(const QString& host) const {
  if (!layer_) return nullptr;
  auto* w = new WatchFrm(*layer_);
  w->setAttribute(Qt::WA_DeleteOnClose);
  w->show();
  w->watch(host);
  return w;
}
