#pragma once

#include "app/page.h"

class PingPage : public Page {
  Q_OBJECT
 public:
  explicit PingPage(Mainfrm& main, QWidget* parent = nullptr);

  void GoPingClick();
  void CancelPingClick();
};
