#include "app/look/theme.h"

#include <QApplication>
#include <QEvent>
#include <QTableWidget>
#include <QWidget>

namespace {

QPalette applicationPaletteAllRolesSet() {
  const QPalette app = QApplication::palette();
  QPalette own = app;
  for (int g = 0; g < QPalette::NColorGroups; ++g)
    for (int r = 0; r < QPalette::NColorRoles; ++r) {
      const auto group = static_cast<QPalette::ColorGroup>(g);
      const auto role = static_cast<QPalette::ColorRole>(r);
      own.setBrush(group, role, app.brush(group, role));
    }
  return own;
}

void paintHeadingRow(QTableWidget* grid) {
  for (int c = 0; c < grid->columnCount(); ++c)
    if (QTableWidgetItem* heading = grid->item(0, c))
      heading->setBackground(grid->palette().button());
}

// Runs `apply` on a widget whenever an event of the given type reaches the
// watched object. The widget owns it.
class OnEvent : public QObject {
 public:
  OnEvent(QObject* watched, QEvent::Type type, QWidget* widget, void (*apply)(QWidget*))
      : QObject(widget), watched_(watched), type_(type), widget_(widget), apply_(apply) {
    watched->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == watched_ && event->type() == type_) apply_(widget_);
    return false;
  }

 private:
  QObject* watched_;
  QEvent::Type type_;
  QWidget* widget_;
  void (*apply_)(QWidget*);
};

}  // namespace

void followApplicationPalette(QWidget* surface) {
  const auto apply = [](QWidget* w) { w->setPalette(applicationPaletteAllRolesSet()); };
  apply(surface);
  // A surface that does not fill itself lets its parent show through where
  // no child covers it, such as beside a tab bar.
  surface->setAutoFillBackground(true);
  // A widget whose every colour is its own is not told when the
  // application's change; the application itself is.
  new OnEvent(qApp, QEvent::ApplicationPaletteChange, surface, apply);
}

void drawHeadingRowLikeHeader(QTableWidget* grid) {
  paintHeadingRow(grid);
  new OnEvent(grid, QEvent::PaletteChange, grid,
              [](QWidget* w) { paintHeadingRow(static_cast<QTableWidget*>(w)); });
}
