/*
 * Builds tab-separated text from the grid's selection and puts it on the clipboard when the copy
 * action fires, by shortcut or menu.
 */
#include "app/widgets/grid_copy.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QSet>
#include <QTableWidget>
#include <algorithm>

namespace {

QString rowText(const QTableWidget& grid, int row) {
  QStringList cells;
  for (int c = 0; c < grid.columnCount(); ++c) {
    // A cell without an item still yields an empty field, so later columns stay aligned.
    const QTableWidgetItem* item = grid.item(row, c);
    cells << (item ? item->text() : QString());
  }
  return cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
}

}  // namespace

QString gridRowsText(const QTableWidget& grid) {
  QList<int> rows;
  // The selection lists cells, not rows: cells in rows 3, 1, 3 and 0 give 3, 1, sorted below to 1,
  // 3. Row 0 is left out because it is put in front anyway.
  for (const QModelIndex& index : grid.selectionModel()->selectedIndexes())
    if (index.row() > 0 && !rows.contains(index.row())) rows << index.row();
  std::sort(rows.begin(), rows.end());
  if (rows.isEmpty())
    for (int r = 1; r < grid.rowCount(); ++r) rows << r;
  QString text = rowText(grid, 0);
  for (int r : rows) text += rowText(grid, r);
  return text;
}

void enableGridCopy(QTableWidget* grid) {
  auto* copy = new QAction(QStringLiteral("Copy"), grid);
  copy->setObjectName("CopyRows");
  copy->setShortcut(QKeySequence::Copy);
  copy->setShortcutContext(Qt::WidgetShortcut);
  QObject::connect(copy, &QAction::triggered, grid,
                   [grid] { QApplication::clipboard()->setText(gridRowsText(*grid)); });
  grid->addAction(copy);
  grid->setContextMenuPolicy(Qt::ActionsContextMenu);
}
