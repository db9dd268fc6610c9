// What the Ping and Trace pages share: their output box, which their runs
// in net/ write to, and the checks before a run.
#pragma once

#include <string>

#include "app/widgets/box_run_output.h"
#include "app/window/page.h"
#include "net/runs/pre_run_checks.h"
#include "net/runs/probe_context.h"

class OutputBox;
class QLineEdit;

class ProbePage : public Page {
  Q_OBJECT
 protected:
  ProbePage(PageHost& host, std::span<const ControlDesign> controls, const char* boxName,
            QWidget* parent);

  // What the box says when a run cannot start.
  using RefusalTexts = net::RefusalTexts;

  // Empties the box, takes the host typed into `hostField` and resolves it
  // (net::preparePeerRun). True once the box shows the peer's lines;
  // otherwise the box says why the run does not start.
  bool resolveTypedHost(const QLineEdit* hostField, const RefusalTexts& refusal);

  // What a run of this page works with.
  net::ProbeContext runContext();

  OutputBox* box_;
  BoxRunOutput out_;
};
