#include "app/watch/watch_launcher.h"

#include <optional>

#include "app/watch/watch_window.h"

namespace {

std::optional<platform::Platform>& watchLayer() {
  static std::optional<platform::Platform> layer;
  return layer;
}

}  // namespace

void setWatchLayer(const platform::Platform& layer) { watchLayer().emplace(layer); }

WatchFrm* openWatch(const QString& host) {
  WatchRequest request;
  request.host = host;
  return openWatch(request);
}

WatchFrm* openWatch(const WatchRequest& request) {
  if (!watchLayer()) return nullptr;
  auto* w = new WatchFrm(*watchLayer());
  w->setAttribute(Qt::WA_DeleteOnClose);
  w->show();
  w->watch(request);
  return w;
}
