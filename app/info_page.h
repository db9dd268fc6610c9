/*
 * Declares a page that fills boxes by name, and a conversion by which -1 reads as 65535.
 */
#pragma once

#include <cstdint>

#include "app/page.h"

// A 16-bit value read as unsigned.
int32_t WordToLong(const int16_t& value);

class InfoPage : public Page {
  Q_OBJECT
 public:
  explicit InfoPage(Mainfrm& main, QWidget* parent = nullptr);

  void Go_Info();
  void CancelClick();

 private:
  void fill(const char* box, const QString& text);
};
