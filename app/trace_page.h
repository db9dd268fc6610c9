/*
 * Declares a Page subclass with public click handlers, while the tracing steps and the text-output
 * helpers stay private to it.
 */
#pragma once

#include <string>

#include "app/page.h"

class TracePage : public Page {
  Q_OBJECT
 public:
  explicit TracePage(Mainfrm& main, QWidget* parent = nullptr);

  void GoTraceClick();
  void ClrTraceClick();
  void gotest();

 private:
  void traceRawSocket();
  void traceEchoService();
  void appendTrace(const std::string& text);
  void setTrace(const std::string& text);
  void repaintTrace();
  void appendError();
};
