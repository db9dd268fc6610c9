// Under the watch chart: the stretch of the watch that the table and the
// summaries are worked out over, and the button that goes back to all of it.
#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

class WatchRangeBar : public QWidget {
  Q_OBJECT
 public:
  explicit WatchRangeBar(QWidget* parent = nullptr);
  void showWholeWatch();
  // "20:41:00–20:46:00"
  void showPeriod(const QString& period);
  QPushButton* wholeWatchButton() const { return all_; }

 private:
  QLabel* range_;
  QPushButton* all_;
};
