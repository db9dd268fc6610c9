#pragma once

#include "app/page.h"

class LookupPage : public Page {
  Q_OBJECT
 public:
  explicit LookupPage(Mainfrm& main, QWidget* parent = nullptr);

  void golookClick();
  void ClearNLookClick();
};
