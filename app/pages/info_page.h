/*
 * Declares the page that shows the sockets library's start-up record, filled by loaded() as well
 * as by its Go button.
 */
#pragma once

#include <cstdint>

#include "app/window/page.h"

// A 16-bit value read as unsigned.
int32_t WordToLong(const int16_t& value);

class QLineEdit;

class InfoPage : public Page {
  Q_OBJECT
 public:
  explicit InfoPage(PageHost& host, QWidget* parent = nullptr);

  void Go_Info();
  void CancelClick();

  void loaded() override { Go_Info(); }

 private:
  static void fill(QLineEdit* box, const QString& text);

  // These point to child widgets of the page, which Qt deletes with it.
  QLineEdit* versionName_;
  QLineEdit* versionNumber_;
  QLineEdit* maxVerNumber_;
  QLineEdit* maxSockets_;
  QLineEdit* maxUdp_;
  QLineEdit* statusInfo_;
};
