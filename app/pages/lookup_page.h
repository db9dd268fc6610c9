/*
 * Declares the tab page that looks up a typed host and also shows the local host's name.
 */
#pragma once

#include "app/window/page.h"

class OutputBox;
class QLabel;
class QLineEdit;

class LookupPage : public Page {
  Q_OBJECT
 public:
  explicit LookupPage(PageHost& host, QWidget* parent = nullptr);

  void golookClick();
  void ClearNLookClick();

  void showLocalHost(const QString& name) override;

 private:
  QLabel* ownName_;
  QLineEdit* lookFor_;
  OutputBox* answer_;
};
