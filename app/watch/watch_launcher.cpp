/*
 * Opens watch windows and keeps track of them without owning them: each deletes itself on closing,
 * and the list holds guarded pointers that turn null. Null entries are therefore skipped when
 * counting or closing, and cleared out when a window is opened or all are closed. A layer has to
 * be set before the first window can open.
 */
#include "app/watch/watch_launcher.h"

#include <QMessageBox>
#include <QPushButton>

#include "app/watch/watch_window.h"

namespace {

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
  // Anything but the two buttons above, Escape included, counts as Cancel.
  return WatchesOnClose::Cancel;
}

}  // namespace

WatchFrm* WatchLauncher::open(const QString& host) {
  WatchRequest request;
  request.host = host;
  return open(request);
}

WatchFrm* WatchLauncher::open(const WatchRequest& request) {
  if (!layer_) return nullptr;
  auto* w = new WatchFrm(*layer_);
  w->setAttribute(Qt::WA_DeleteOnClose);
  // The lambda holds `this`, so the launcher has to outlive the windows it opens.
  QObject::connect(w, &WatchFrm::mainWindowAsked, w, [this] { showMainWindow(); });
  open_.removeAll(nullptr);
  open_.append(w);
  w->show();
  w->watch(request);
  return w;
}

int WatchLauncher::openCount() const {
  int n = 0;
  // A closed window is hidden at once but may be deleted a little later, so a pointer that is not
  // null does not yet mean an open window.
  for (const auto& w : open_)
    if (w && w->isVisible()) ++n;
  return n;
}

void WatchLauncher::closeAll() {
  // A copy: each one closed is deleted, and its pointer turns null.
  const QList<QPointer<WatchFrm>> open = open_;
  for (const auto& w : open)
    if (w) w->close();
  open_.removeAll(nullptr);
}

void WatchLauncher::showMainWindow() const {
  QWidget* w = main_;
  if (!w) return;
  if (w->isMinimized())
    w->showNormal();
  else
    w->show();
  w->raise();
  w->activateWindow();
}

WatchesOnClose WatchLauncher::askOnClose(QWidget* parent) const {
  // A question set by setQuestion() replaces the box; an empty one falls back to it.
  return question_ ? question_(parent) : askWithBox(parent);
}

void WatchLauncher::setQuestion(Question ask) { question_ = std::move(ask); }
