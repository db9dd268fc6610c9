#pragma once

#include "app/page.h"

class TracePage : public Page {
  Q_OBJECT
 public:
  explicit TracePage(Mainfrm& main, QWidget* parent = nullptr);

  void GoTraceClick();
  void ClrTraceClick();
  void gotest();
};
