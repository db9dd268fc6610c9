/*
 * Declares the finger page, whose handlers run and clear a query.
 */
#pragma once

#include "app/page.h"

class FingerPage : public Page {
  Q_OBJECT
 public:
  explicit FingerPage(Mainfrm& main, QWidget* parent = nullptr);

  void GoFingerClick();
  void ClsFingerClick();
};
