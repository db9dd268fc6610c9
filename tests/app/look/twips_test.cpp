/*
 * Pins the arithmetic of the layout with tables of worked cases: halves round to the even
 * neighbour, a grid's width is shared out in sevenths, and twips scale to pixels by dpi / 1440.
 */
#include "app/look/twips.h"

#include <gtest/gtest.h>

#include <array>

namespace {

TEST(RoundHalfToEven, HalvesGoToTheEvenNeighbour) {
  struct Case {
    double in, out;
  };
  // 2.4999 and 2.5001 show that only an exact half is a tie.
  for (const Case c : {Case{0.5, 0}, Case{1.5, 2}, Case{2.5, 2}, Case{3.5, 4}, Case{824.5, 824},
                       Case{825.5, 826}, Case{-0.5, 0}, Case{-1.5, -2}, Case{-2.5, -2},
                       Case{2.4999, 2}, Case{2.5001, 3}, Case{7.0, 7}})
    EXPECT_EQ(roundHalfToEven(c.in), c.out) << c.in;
}

TEST(Grid1Columns, ASeventhAndThreeTimesTwoSevenths) {
  struct Case {
    double width;
    std::array<int, 4> columns;
  };
  // Each column is rounded by itself, so the sum can miss the width: 5776 gives 825 + 3 * 1650 =
  // 5775.
  for (const Case& c : {
           Case{5775, {825, 1650, 1650, 1650}},  // the design width divides by 7
           Case{5776, {825, 1650, 1650, 1650}},  // 825.14, 1650.29
           Case{5780, {826, 1651, 1651, 1651}},  // 825.71, 1651.43
           Case{100, {14, 29, 29, 29}},          // 14.29, 28.57
           Case{3.5, {0, 1, 1, 1}},              // 0.5 goes down to 0
           Case{10.5, {2, 3, 3, 3}},             // 1.5 goes up to 2
           Case{17.5, {2, 5, 5, 5}},             // 2.5 goes down to 2
           Case{5.25, {1, 2, 2, 2}},             // 1.5 in the wide columns goes up
           Case{8.75, {1, 2, 2, 2}},             // 2.5 in the wide columns goes down
       })
    EXPECT_EQ(grid1ColumnTwips(c.width), c.columns) << c.width;
}

// These cases divide evenly, as in 255 * 96 / 1440 = 17, so none depends on rounding.
TEST(Twips, FifteenToThePixelAtNinetySixDpi) {
  EXPECT_EQ(twipsToPx(1440, 96), 96);
  EXPECT_EQ(twipsToPx(5775, 96), 385);
  EXPECT_EQ(twipsToPx(720, 96), 48);
  EXPECT_EQ(twipsToPx(1440, 144), 144);
  EXPECT_EQ(twipsToPx(255, 96), 17);
}

}  // namespace
