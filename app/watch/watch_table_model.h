// The watch's table: one row per responder of a hop, as the report has it, with the way
// each row's loss reads.
#pragma once

#include <QAbstractTableModel>
#include <vector>

#include "net/watch/watch_report.h"
#include "net/watch/watch_stats.h"

class WatchTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Column { Hop, Host, As, Loss, Sent, Last, Avg, Best, Worst, StDev, Jitter, ColumnCount };

  using QAbstractTableModel::QAbstractTableModel;

  // The rows anew; `destinationKnown` says whether the last row is the
  // destination.
  void setRows(std::vector<net::WatchReportRow> rows, std::vector<net::LossKind> kinds,
               bool destinationKnown);
  const std::vector<net::WatchReportRow>& rows() const { return rows_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  QString loss(int row) const;
  QString tooltip(int row, int column) const;

  std::vector<net::WatchReportRow> rows_;
  std::vector<net::LossKind> kinds_;
  bool destinationKnown_ = false;
};
