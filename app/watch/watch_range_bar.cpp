/*
 * Shows which period the statistics cover, beside a button for returning to the whole watch. The
 * text and the button's state change together, and the bar only displays: its owner listens to the
 * button.
 */
#include "app/watch/watch_range_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

WatchRangeBar::WatchRangeBar(QWidget* parent) : QWidget(parent) {
  auto* caption = new QLabel("Period:", this);
  range_ = new QLabel(this);
  range_->setObjectName("WatchRange");
  range_->setAccessibleName("Period of the statistics");
  caption->setBuddy(range_);
  all_ = new QPushButton("Whole Watch", this);
  all_->setObjectName("WatchRangeAll");
  all_->setAccessibleName("Statistics of the whole watch");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(caption);
  row->addWidget(range_, 1);
  row->addWidget(all_);
  showWholeWatch();
}

void WatchRangeBar::showWholeWatch() {
  range_->setText("Whole watch");
  // Nothing to return to while the whole watch is shown.
  all_->setEnabled(false);
}

void WatchRangeBar::showPeriod(const QString& period) {
  range_->setText(period);
  all_->setEnabled(true);
}
