// The design font's narrowing, measured once and then kept per face and
// resolution, so that a start opens only the font file it draws with.
#include "app/look/design_font.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

namespace {

using design_font_detail::cacheFile;
using design_font_detail::measuredStretch;

class DesignFont : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(cache_.isValid());
    saved_ = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", cache_.path().toLocal8Bit());
  }
  void TearDown() override {
    design_font_detail::runPendingChecks();
    qputenv("XDG_CACHE_HOME", saved_);
  }
  static QFont face() {
    QFont f = QApplication::font();
    f.setPointSizeF(8);
    return f;
  }
  // Replaces the kept answer of every entry with `text`.
  static void spoilKept(const QByteArray& text) {
    QFile file(cacheFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray out;
    for (const QByteArray& line : file.readAll().split('\n')) {
      if (line.isEmpty()) continue;
      out += line.left(line.lastIndexOf('\t') + 1) + text + '\n';
    }
    file.close();
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(out);
  }

  QTemporaryDir cache_;
  QByteArray saved_;
};

// Resolutions where the face fits as it is and where it must be narrowed.
const double kDpis[] = {48.0, 96.0, 144.0};

TEST_F(DesignFont, AStartWithoutAKeptAnswerMeasuresAndKeepsIt) {
  for (double dpi : kDpis) {
    EXPECT_EQ(designFont(dpi).stretch(), measuredStretch(face(), dpi)) << dpi;
    EXPECT_EQ(designFont(dpi).stretch(), measuredStretch(face(), dpi)) << dpi << " kept";
  }
  QFile file(cacheFile());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll().count('\n'), qsizetype(std::size(kDpis)));
}

TEST_F(DesignFont, AWrongKeptAnswerServesOneStartAndIsPutRight) {
  const int right = designFont(96).stretch();
  const int wrong = right == 100 ? 90 : right + 5;
  spoilKept(QByteArray::number(wrong));
  EXPECT_EQ(designFont(96).stretch(), wrong);
  design_font_detail::runPendingChecks();
  EXPECT_EQ(designFont(96).stretch(), right);
}

TEST_F(DesignFont, AnUnreadableKeptAnswerIsMeasuredAgain) {
  const int right = designFont(96).stretch();
  for (const char* junk : {"", "abc", "20", "150", "-3"}) {
    spoilKept(junk);
    EXPECT_EQ(designFont(96).stretch(), right) << junk;
  }
}

}  // namespace
