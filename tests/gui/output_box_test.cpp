/*
 * Checks that OutputBox keeps two views of its content: text() returns the exact characters it was
 * given, while toPlainText() shows plain newlines. The last test checks that the view follows text
 * that grows.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>

#include "app/output_box.h"

namespace {

TEST(OutputBox, KeepsTheExactTextAndShowsPlainLines) {
  struct Case {
    const char* text;
    const char* shown;
  };
  // Both "\r\n" and a lone "\r" count as one line break, so "a\r\nb\r\n" shows two breaks, not
  // four.
  for (const Case c : {Case{"", ""}, Case{"one", "one"}, Case{"a\r\nb\r\n", "a\nb\n"},
                       Case{"Contacting host: \r\n127.0.0.1\r\n", "Contacting host: \n127.0.0.1\n"},
                       Case{"lone\rcarriage", "lone\ncarriage"}, Case{"\r\n\r\n", "\n\n"}}) {
    OutputBox box;
    box.setText(QString::fromLatin1(c.text));
    EXPECT_EQ(box.text(), QString::fromLatin1(c.text));
    EXPECT_EQ(box.property("text").toString(), QString::fromLatin1(c.text));
    EXPECT_EQ(box.toPlainText(), QString::fromLatin1(c.shown));
    EXPECT_FALSE(box.toPlainText().contains(QLatin1Char('\r')));
  }
}

TEST(OutputBox, AppendingKeepsTheSeparatorsEvenWhenSplit) {
  OutputBox box;
  box.setProperty("text", QString("first\r"));
  // The pair is split across two calls and must still show as one break.
  box.append("\nsecond\r\n");
  box.append("third");
  EXPECT_EQ(box.text(), "first\r\nsecond\r\nthird");
  EXPECT_EQ(box.toPlainText(), "first\nsecond\nthird");
  EXPECT_TRUE(box.isReadOnly());
}

TEST(OutputBox, AGrowingBoxKeepsItsNewestLineInView) {
  OutputBox box;
  box.resize(200, 60);
  box.show();
  QString text;
  for (int i = 0; i < 50; ++i) {
    text += QString("line %1\r\n").arg(i);
    box.setText(text);
  }
  QApplication::processEvents();
  // Without a scroll range, the next check would pass as 0 == 0.
  EXPECT_GT(box.verticalScrollBar()->maximum(), 0);
  EXPECT_EQ(box.verticalScrollBar()->value(), box.verticalScrollBar()->maximum());
}

}  // namespace
