/*
 * Presents a watch's hops as a flat, read-only table. setRows() replaces the rows, their loss
 * kinds and whether the destination is known in one go, and data() answers each view request from
 * those three. Rows and kinds are matched by position, so both lists must have the same length.
 * Loss is coloured by what it means for the path: greyed where a router merely answers few probes,
 * red and bold where it reaches the destination.
 */
#include "app/watch/watch_table_model.h"

#include <QApplication>
#include <QFont>
#include <QPalette>

namespace {

// Looked up by column number, so the order has to be that of the model's columns.
const char* const kHeadings[] = {"Hop", "Host", "AS",    "Loss %", "Sent",  "Last",
                                 "Avg", "Best", "Worst", "StDev",  "Jitter"};

// A row without times shows a dash, so that its unset values do not read as 0.0 ms.
QString ms(const net::WatchReportRow& r, double v) {
  return r.hasTimes ? QString::number(v, 'f', 1) : QStringLiteral("-");
}

// Loss that reaches the destination: red enough on a light base and on a
// dark one.
const QColor kRealLoss(214, 39, 40);

}  // namespace

void WatchTableModel::setRows(std::vector<net::WatchReportRow> rows,
                              std::vector<net::LossKind> kinds, bool destinationKnown) {
  // A changed number of rows needs a full reset, as the views have to drop the indexes they hold.
  // With the same number the cells are only reported as changed, which lets the views keep their
  // selection and scroll position through regular updates.
  if (rows.size() != rows_.size()) {
    beginResetModel();
    rows_ = std::move(rows);
    kinds_ = std::move(kinds);
    destinationKnown_ = destinationKnown;
    endResetModel();
    return;
  }
  rows_ = std::move(rows);
  kinds_ = std::move(kinds);
  destinationKnown_ = destinationKnown;
  // An empty table has no cells to name as the changed range.
  if (!rows_.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
}

// Cells have no children, so a valid parent has no rows.
int WatchTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int WatchTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : ColumnCount;
}

QVariant WatchTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
    return QAbstractTableModel::headerData(section, orientation, role);
  if (role == Qt::DisplayRole) return QString::fromLatin1(kHeadings[section]);
  // Headings of number columns go to the right, above their figures; Host and As keep the view's
  // default.
  if (role == Qt::TextAlignmentRole && section != Host && section != As)
    return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
  return {};
}

QString WatchTableModel::loss(int row) const {
  return QString::number(rows_[static_cast<size_t>(row)].lossPercent, 'f', 1);
}

QVariant WatchTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const int row = index.row();
  const auto& r = rows_[static_cast<size_t>(row)];
  const net::LossKind kind = kinds_[static_cast<size_t>(row)];
  // Every row of the last hop is the destination's.
  const bool destination = destinationKnown_ && r.hop == rows_.back().hop;
  switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
      switch (index.column()) {
        case Hop:
          return r.hop;
        case Host:
          return QString::fromStdString(net::hostColumn(r));
        case As:
          return QString::fromStdString(r.as);
        case Loss:
          return loss(row);
        case Sent:
          return QString::number(r.sent);
        case Last:
          return ms(r, r.lastMs);
        case Avg:
          return ms(r, r.avgMs);
        case Best:
          return ms(r, r.bestMs);
        case Worst:
          return ms(r, r.worstMs);
        case StDev:
          return ms(r, r.stdevMs);
        case Jitter:
          return ms(r, r.jitterMs);
        default:
          return {};
      }
    case Qt::TextAlignmentRole:
      if (index.column() == Host || index.column() == As)
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
      return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    case Qt::ToolTipRole:
      return tooltip(row, index.column());
    case Qt::ForegroundRole:
      // Colour is limited to the host and its loss. A router that answers few probes has both
      // greyed, while loss at the destination reddens the figure alone.
      if (index.column() != Loss && index.column() != Host) return {};
      if (kind == net::LossKind::NotForwarded)
        return QApplication::palette().color(QPalette::Disabled, QPalette::Text);
      // Real loss at a hop before the destination keeps the normal colour.
      if (kind == net::LossKind::Real && destination && index.column() == Loss) return kRealLoss;
      return {};
    case Qt::FontRole:
      if (destination && kind == net::LossKind::Real && index.column() == Loss) {
        QFont bold;
        bold.setBold(true);
        return bold;
      }
      return {};
    default:
      return {};
  }
}

// Explains a cell only where there is something to explain; the others give an empty text, for
// which no tooltip appears.
QString WatchTableModel::tooltip(int row, int column) const {
  const auto& r = rows_[static_cast<size_t>(row)];
  const net::LossKind kind = kinds_[static_cast<size_t>(row)];
  if (column == Host && !r.otherAddresses.empty()) {
    QString t = QStringLiteral("Also answered from:");
    for (const auto& a : r.otherAddresses) t += "\n" + QString::fromStdString(a);
    return t;
  }
  if (column == Loss && kind == net::LossKind::NotForwarded)
    return QStringLiteral(
        "The hops after this one lose fewer probes: this router answers only some of the probes "
        "that expire at it (many limit the ICMP they send), while it forwards the others. "
        "Only loss that goes on to the destination is loss on the path.");
  // The same condition as for the red, bold figure in data(), so this text goes with exactly those
  // cells. Change the two together.
  if (column == Loss && kind == net::LossKind::Real && destinationKnown_ &&
      r.hop == rows_.back().hop)
    return QStringLiteral("Probes lost on the way to the destination or back.");
  return {};
}
