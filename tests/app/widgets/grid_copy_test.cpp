/*
 * Checks what copying from the services grid puts on the clipboard: the headings first, then the
 * selected rows, or all service rows when none is selected, as tab-separated lines. The fixture
 * opens the window, adds three services and empties the clipboard. The tests then copy through
 * Ctrl+C, the context menu or both, and compare the clipboard's text with the expected lines.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QTableWidget>
#include <QTest>

#include "app/pages/services_page.h"
#include "tests/support/window_fixture.h"

namespace {

using support::WindowFixture;

const char kHeadings[] = "Port\tService\tProtocol\tAlias\n";
// The alias is empty, so the tab before it ends the line.
const char kEcho[] = "7\techo\ttcp\t\n";
const char kFtp[] = "21\tftp\ttcp\t\n";
const char kSsh[] = "22\tssh\tudp\tsecure-shell\n";

class GridCopy : public ::testing::Test, public WindowFixture {
 protected:
  void SetUp() override {
    openShown();
    showPage(0);
    get<QTableWidget>("Grid1")->setCurrentCell(0, 0);  // as a scan starts
    auto* services = window->findChild<ServicesPage*>();
    services->FillGrid(7, "echo", "tcp", "");
    services->FillGrid(21, "ftp", "tcp", "");
    services->FillGrid(22, "ssh", "udp", "secure-shell");
    grid = get<QTableWidget>("Grid1");
    QApplication::clipboard()->clear();
  }

  void selectRows(std::initializer_list<int> rows) {
    grid->clearSelection();
    // Only columns 1 and 2 are selected, so a copy limited to the selected cells would lack the
    // others.
    for (int r : rows) grid->setRangeSelected(QTableWidgetSelectionRange(r, 1, r, 2), true);
  }

  std::string pressCtrlC() {
    window->activateWindow();
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
    return QApplication::clipboard()->text().toStdString();
  }

  std::string copyFromMenu() {
    EXPECT_EQ(grid->contextMenuPolicy(), Qt::ActionsContextMenu);
    for (QAction* a : grid->actions())
      if (a->text() == "Copy") a->trigger();
    return QApplication::clipboard()->text().toStdString();
  }

  QTableWidget* grid = nullptr;
};

TEST_F(GridCopy, SelectedRowsWithTheirHeadings) {
  // Cells of rows 1 and 3 picked in part still copy those rows whole.
  selectRows({3, 1});
  // Row 3 was selected before row 1, yet the copy follows the grid's order.
  const std::string expected = std::string(kHeadings) + kEcho + kSsh;
  EXPECT_EQ(pressCtrlC(), expected);
  // Emptied so that the menu's copy can't pass on the text Ctrl+C left.
  QApplication::clipboard()->clear();
  EXPECT_EQ(copyFromMenu(), expected);
}

TEST_F(GridCopy, AllRowsWhenNoneIsSelected) {
  // A scan moves the current row along without selecting it.
  EXPECT_TRUE(grid->selectedItems().isEmpty());
  const std::string expected = std::string(kHeadings) + kEcho + kFtp + kSsh;
  EXPECT_EQ(pressCtrlC(), expected);
  QApplication::clipboard()->clear();
  EXPECT_EQ(copyFromMenu(), expected);
}

TEST_F(GridCopy, AnEmptyGridCopiesItsHeadings) {
  get<QAbstractButton>("ClearServices")->click();
  // Clearing leaves row 0, which isn't copied as a service.
  ASSERT_EQ(grid->rowCount(), 1);
  EXPECT_EQ(copyFromMenu(), kHeadings);
}

}  // namespace
