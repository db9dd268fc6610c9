// Copying the services grid as text that pastes into a spreadsheet.
#pragma once

class QString;
class QTableWidget;

// The heading row (row 0) and then the rows the user selected, or every row
// when none is selected; cells separated by tabs, each line ended by a line
// feed.
QString gridRowsText(const QTableWidget& grid);

// Ctrl+C and a "Copy" entry of the grid's context menu put gridRowsText on
// the clipboard.
void enableGridCopy(QTableWidget* grid);
