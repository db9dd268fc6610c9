#include "app/watch/watch_launcher.h"

#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <optional>

#include "app/watch/watch_window.h"

namespace {

std::optional<platform::Platform>& watchLayer() {
  static std::optional<platform::Platform> layer;
  return layer;
}

QList<QPointer<WatchFrm>>& watches() {
  static QList<QPointer<WatchFrm>> open;
  open.removeAll(nullptr);
  return open;
}

QPointer<QWidget>& mainWindow() {
  static QPointer<QWidget> window;
  return window;
}

WatchesOnClose askWithBox(QWidget* parent) {
  QMessageBox box(QMessageBox::Question, "Netsonde",
                  "Watches are still open. Close them with the main window?", QMessageBox::NoButton,
                  parent);
  box.setObjectName("WatchesOnClose");
  box.setInformativeText(
      "Kept, they go on watching, \"Main Window\" in each brings this window "
      "back, and the program ends with the last of them.");
  QPushButton* close = box.addButton("&Close watches", QMessageBox::AcceptRole);
  QPushButton* keep = box.addButton("&Keep watching", QMessageBox::RejectRole);
  box.addButton(QMessageBox::Cancel);
  box.setDefaultButton(close);
  box.exec();
  if (box.clickedButton() == close) return WatchesOnClose::Close;
  if (box.clickedButton() == keep) return WatchesOnClose::Keep;
  return WatchesOnClose::Cancel;
}

std::function<WatchesOnClose(QWidget*)>& question() {
  static std::function<WatchesOnClose(QWidget*)> ask = askWithBox;
  return ask;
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
  watches().append(w);
  w->show();
  w->watch(request);
  return w;
}

int openWatchCount() {
  int n = 0;
  for (const auto& w : watches())
    if (w->isVisible()) ++n;
  return n;
}

void closeWatches() {
  // A copy: each one closed leaves the list.
  const QList<QPointer<WatchFrm>> open = watches();
  for (const auto& w : open)
    if (w) w->close();
}

void setMainWindow(QWidget* window) { mainWindow() = window; }

void showMainWindow() {
  QWidget* w = mainWindow();
  if (!w) return;
  if (w->isMinimized())
    w->showNormal();
  else
    w->show();
  w->raise();
  w->activateWindow();
}

WatchesOnClose askWatchesOnClose(QWidget* parent) { return question()(parent); }

void setWatchesOnCloseQuestion(std::function<WatchesOnClose(QWidget* parent)> ask) {
  question() = ask ? std::move(ask) : askWithBox;
}
