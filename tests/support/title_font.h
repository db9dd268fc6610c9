// The red title asks for "Signature". Where that family is missing, it is
// drawn in the face the font system falls back to for it, named as an
// installed family, so that no start searches the fallbacks again.
#pragma once

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>

namespace support {

inline void expectSignatureLook(const QLabel* title) {
  const QFont shown = title->font();
  EXPECT_TRUE(QFontDatabase::hasFamily(shown.family())) << shown.family().toStdString();
  QFont asked(QStringLiteral("Signature"));
  asked.setPointSizeF(15.75);
  asked = asked.resolve(title->parentWidget() ? title->parentWidget()->font() : QFont());
  const QFontInfo want(asked), got(shown);
  EXPECT_EQ(got.family(), want.family());
  EXPECT_EQ(got.styleName(), want.styleName());
  EXPECT_DOUBLE_EQ(shown.pointSizeF(), 15.75);
}

}  // namespace support
