/*
 * Moves a window so that its frame lies on its screen's available area, fitting each axis by
 * itself.
 */
#include "app/look/screen_fit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

QPoint fitOnScreen(const QRect& frame, const QRect& available) {
  const auto fit = [](int start, int length, int areaStart, int areaLength) {
    // In an area from 0 to 1000, start 900 and length 300 give 700. With length 1200 the inner
    // minimum is -200, and the outer maximum brings it back to 0.
    return std::max(areaStart, std::min(start, areaStart + areaLength - length));
  };
  return {fit(frame.x(), frame.width(), available.x(), available.width()),
          fit(frame.y(), frame.height(), available.y(), available.height())};
}

const QScreen* screenOf(const QWidget* window) {
  return window->screen() ? window->screen() : QGuiApplication::primaryScreen();
}

void moveOnScreen(QWidget* window, QPoint designPlace, QSize designFrame) {
  const QScreen* s = screenOf(window);
  if (!s) {
    window->move(designPlace);
    return;
  }
  const QSize frame = designFrame.expandedTo(window->frameGeometry().size());
  window->move(fitOnScreen(QRect(designPlace, frame), s->availableGeometry()));
}
