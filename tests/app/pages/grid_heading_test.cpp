// The Services grid's heading row is drawn in the page's own face, before a
// scan (as the grid's first row) and after it (as the grid's header), even
// where the desktop gives headers a face of their own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>

#include "tests/support/window_fixture.h"

namespace {

class GridHeading : public ::testing::Test, public support::WindowFixture {
 protected:
  void TearDown() override { QApplication::setFont(QApplication::font(), "QHeaderView"); }

  QTableWidget* grid() const { return get<QTableWidget>("Grid1"); }
  // The face the heading is drawn in now.
  QFont headingFont() const {
    QTableWidget* g = grid();
    if (!g->horizontalHeader()->isHidden()) return g->horizontalHeader()->font();
    const QTableWidgetItem* first = g->item(0, 0);
    return first->data(Qt::FontRole).isValid() ? first->font() : g->font();
  }
  void scan() {
    showPage(0);
    click("GoServices");
    QApplication::processEvents();
  }
};

TEST_F(GridHeading, KeepsThePagesFaceBeforeAndAfterAScan) {
  struct Case {
    const char* name;
    double headerPoints;  // 0: the desktop sets no face of its own for headers
  };
  const Case cases[] = {{"no header face", 0}, {"a large header face", 14}, {"a small one", 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.headerPoints > 0) {
      QFont desktops = QApplication::font();
      desktops.setPointSizeF(c.headerPoints);
      QApplication::setFont(desktops, "QHeaderView");
    }
    fp.services[{7, "tcp"}] = platform::ServData{"echo", {}, (platform::htons)(uint16_t{7}), "tcp"};
    openShown();
    const QFont page = get("Grid1")->parentWidget()->font();
    const QFont before = headingFont();
    EXPECT_EQ(QFontInfo(before).pointSizeF(), QFontInfo(page).pointSizeF());
    scan();
    ASSERT_FALSE(grid()->horizontalHeader()->isHidden()) << "the scan found nothing";
    const QFont after = headingFont();
    EXPECT_EQ(after.family(), before.family());
    EXPECT_EQ(QFontInfo(after).pointSizeF(), QFontInfo(before).pointSizeF());
    EXPECT_EQ(after.stretch(), before.stretch());
    EXPECT_EQ(after.weight(), before.weight());
    // And back to the first row after Clear.
    click("ClearServices");
    EXPECT_EQ(QFontInfo(headingFont()).pointSizeF(), QFontInfo(before).pointSizeF());
  }
}

}  // namespace
