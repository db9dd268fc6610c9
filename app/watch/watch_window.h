// The watch window: live statistics of every hop to one host, its
// round-trip chart and its report. One per watched host; several may be
// open at once, each with its own probes.
#pragma once

#include <QString>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "net/watch/watch_engine.h"
#include "net/watch/watch_lookups.h"
#include "net/watch/watch_prober.h"
#include "net/watch/watch_report.h"
#include "platform/platform.h"

class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTimer;
class WatchChart;
class WatchTableModel;

// Waits for the last echoes of the watches closed so far (at most one
// time-out): before the layer they run on goes.
void finishClosedWatches();

class WatchFrm : public QWidget {
  Q_OBJECT
 public:
  // `layer` is the program's own layer, whose echo calls may run side by
  // side; `clock` replaces the steady clock (tests).
  explicit WatchFrm(platform::Platform layer, const net::WatchClock* clock = nullptr,
                    QWidget* parent = nullptr);
  ~WatchFrm() override;

  // Puts `host` into the field and starts watching it (nothing for an
  // empty one).
  void watch(const QString& host);
  void WatchStartClick();
  void WatchPauseClick();
  void WatchResetClick();
  void WatchSaveClick();
  void WatchCopyClick();

  // How "Save Report…" asks for a file, with the filters offered (it sets
  // the one chosen; an empty path: the user cancelled), whether an existing
  // file may be replaced (unset: it may) and how it tells of a failure;
  // tests put their own in place of the dialogs.
  struct SaveDialogs {
    std::function<QString(QWidget* parent, const QString& suggested, const QString& filters,
                          QString* filter)>
        chooseFile;
    std::function<void(QWidget* parent, const QString& message)> reportFailure;
    std::function<bool(QWidget* parent, const QString& path)> confirmReplace;
  };
  void setSaveDialogs(SaveDialogs dialogs) { dialogs_ = std::move(dialogs); }

  // The report as it stands now.
  net::WatchReport report() const;
  // Writes the report in the format of the file's extension; false, with
  // the reason in `error`, when it cannot be written.
  bool saveReport(const QString& fileName, QString* error = nullptr) const;

  const net::WatchEngine& engine() const { return engine_; }
  // Takes what is due now: answers posted, probes timed out, rounds due
  // (tests on their own clock); catchUp also draws the table and chart anew.
  void pollNow();
  void catchUp();
  // How often the table and chart have been drawn anew.
  int refreshes() const { return refreshes_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void begin(const net::WatchAddress& address);
  void endProbes();
  void schedule();
  void tick();
  Q_INVOKABLE void takeAnswers();
  void answered(const net::ProbeAnswer& answer);
  void lookupsPoll();
  void markDirty();
  void refresh();
  void showStatus();
  void chartSelected();

  platform::Platform layer_;
  SaveDialogs dialogs_;
  std::unique_ptr<net::WatchClock> ownClock_;
  const net::WatchClock& clock_;
  std::unique_ptr<net::EchoProber> prober_;
  // Forwards to prober_, so that the engine outlives a prober it replaced.
  class Relay;
  std::unique_ptr<Relay> relay_;
  net::WatchEngine engine_;
  net::WatchLookups lookups_;
  std::mutex inboxMutex_;
  std::vector<net::ProbeAnswer> inbox_;  // from the prober's workers
  bool inboxWoken_ = false;
  QString typed_;
  std::chrono::system_clock::time_point startedWall_{};
  bool resolving_ = false;
  bool dirty_ = false;
  int refreshes_ = 0;
  int chartRow_ = -1;  // -1: the destination

  QLineEdit* host_;
  QPushButton* start_;
  QDoubleSpinBox* interval_;
  QPushButton* pause_;
  QPushButton* reset_;
  QPushButton* save_;
  QPushButton* copy_;
  QLabel* status_;
  QTableView* table_;
  WatchTableModel* model_;
  WatchChart* chart_;
  QTimer* tick_;
  QTimer* repaint_;
  QTimer* lookupTimer_;
};
