/*
 * Declares the tab page whose MeName label Mainfrm::Init fills with the local host name.
 */
#pragma once

#include <string>

#include "app/page.h"

struct MainState;

class LookupPage : public Page {
  Q_OBJECT
 public:
  explicit LookupPage(Mainfrm& main, QWidget* parent = nullptr);

  void golookClick();
  void ClearNLookClick();

 private:
  static std::string foundText(const MainState& st);
};
