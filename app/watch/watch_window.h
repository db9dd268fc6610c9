// The watch window: live statistics of every hop to one host, its
// round-trip chart and its report. One per watched host; several may be
// open at once, each with its own probes.
#pragma once

#include <QString>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/watch/watch_request.h"
#include "net/watch/watch_engine.h"
#include "net/watch/watch_report.h"
#include "net/watch/watch_session.h"
#include "platform/platform.h"

class ProbeDriver;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableView;
class QTimer;
class WatchChart;
class WatchTableModel;

class WatchFrm : public QWidget {
  Q_OBJECT
 public:
  // `layer` is the program's own layer, whose probes the window runs on its
  // own thread; `clock` replaces the steady clock (tests).
  explicit WatchFrm(platform::Platform layer, const net::WatchClock* clock = nullptr,
                    QWidget* parent = nullptr);
  ~WatchFrm() override;

  // Puts `host` into the field and starts watching it (nothing for an
  // empty one).
  void watch(const QString& host);
  // Takes the protocol, port and interval of `request`, then watches its host.
  void watch(const WatchRequest& request);
  // The protocol and port the controls ask for.
  net::WatchProtocol protocol() const;
  void WatchStartClick();
  void WatchPauseClick();
  void WatchStopClick();
  void WatchResetClick();
  void WatchSaveClick();
  void WatchCopyClick();

 signals:
  // "Main Window" was pressed: whoever opened the watch brings it back.
  void mainWindowAsked();

 public:
  // How long a passing notice (the report copied) stands in the status.
  static constexpr int kNoticeMs = 4000;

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

  const net::WatchEngine& engine() const { return session_.engine(); }
  const net::WatchSession& session() const { return session_; }
  // Takes what is due now: answers that came, probes timed out, rounds and
  // probes due (tests on their own clock); catchUp also draws the table and
  // chart anew.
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
  void probed(bool newRound);
  void protocolChanged();
  void lookupsPoll();
  void markDirty();
  void refresh();
  void showStatus();
  void showNotice(const QString& text);
  void chartSelected();
  void failed(const QString& why);
  // The watched address as the reports and the status give it, zone and all.
  std::string reportAddress() const;
  void showPaused(bool paused);
  void shareColumns();
  bool eventFilter(QObject* watched, QEvent* event) override;

  SaveDialogs dialogs_;
  std::unique_ptr<net::WatchClock> ownClock_;
  const net::WatchClock& clock_;
  net::WatchSession session_;
  ProbeDriver* driver_;
  QString typed_;
  bool paused_ = false;
  // A watch has begun since the last Start: without one, the table, the
  // chart and the report are empty.
  bool hasWatch_ = false;
  std::chrono::system_clock::time_point startedWall_{};
  struct Pause {
    std::chrono::system_clock::time_point start;
    std::optional<std::chrono::system_clock::time_point> end;
  };
  std::vector<Pause> pauses_;
  bool resolving_ = false;
  bool dirty_ = false;
  int refreshes_ = 0;
  int chartRow_ = -1;  // -1: the destination

  QLineEdit* host_;
  QPushButton* start_;
  QDoubleSpinBox* interval_;
  QComboBox* proto_;
  QSpinBox* port_;
  QPushButton* pause_;
  QPushButton* stop_;
  QPushButton* reset_;
  QPushButton* mainWindow_;
  QPushButton* save_;
  QPushButton* copy_;
  QLabel* status_;
  QTableView* table_;
  WatchTableModel* model_;
  WatchChart* chart_;
  QTimer* repaint_;
  QTimer* lookupTimer_;
  QTimer* notice_;
};
