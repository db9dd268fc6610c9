// A dark palette of the kind dark desktop themes give Qt's Fusion style.
#pragma once

#include <QApplication>
#include <QByteArray>
#include <QColor>
#include <QPalette>
#include <QStyleFactory>
#include <cstdio>
#include <optional>

namespace test_support {

inline QPalette darkPalette() {
  QPalette p;
  const QColor window(0x35, 0x35, 0x35), base(0x23, 0x23, 0x23), text(0xEE, 0xEE, 0xEE);
  const QColor muted(0x80, 0x80, 0x80), highlight(0x2A, 0x82, 0xDA);
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, window);
  p.setColor(QPalette::ToolTipBase, base);
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::PlaceholderText, muted);
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, window);
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::BrightText, Qt::red);
  p.setColor(QPalette::Link, highlight);
  p.setColor(QPalette::Highlight, highlight);
  p.setColor(QPalette::HighlightedText, Qt::black);
  p.setColor(QPalette::Light, window.lighter(150));
  p.setColor(QPalette::Midlight, window.lighter(125));
  p.setColor(QPalette::Mid, window.darker(120));
  p.setColor(QPalette::Dark, window.darker(150));
  p.setColor(QPalette::Shadow, Qt::black);
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, muted);
  return p;
}

// The screenshot tools take "<folder> [dark]": whether the dark look is
// asked for, or nullopt after the usage line for other arguments.
inline std::optional<bool> darkLookAsked(int argc, char** argv) {
  const bool dark = argc == 3 && QByteArray(argv[2]) == "dark";
  if (argc != 2 && !dark) {
    std::fprintf(stderr, "usage: %s <folder> [dark]\n", argv[0]);
    return std::nullopt;
  }
  return dark;
}

// Once the application exists: Fusion with the dark palette.
inline void useDarkLook() {
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  QApplication::setPalette(darkPalette());
}

}  // namespace test_support
