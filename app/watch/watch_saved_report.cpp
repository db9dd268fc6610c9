// The watch window's saved reports: opened, shown, and watched anew.
#include <QComboBox>
#include <QDateTime>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <iterator>

#include "app/watch/probe_driver.h"
#include "app/watch/watch_chart.h"
#include "app/watch/watch_table_model.h"
#include "app/watch/watch_window.h"
#include "net/watch/watch_report_reader.h"

namespace {

// A report's file is a few MB for a day of thirty hops; anything far
// larger is no report of ours.
constexpr qint64 kLargestReport = qint64{1} << 30;

// Text that is no ISO date gives an invalid QDateTime, which the callers check for before using
// it.
QDateTime timeOf(const std::string& iso) {
  return QDateTime::fromString(QString::fromStdString(iso), Qt::ISODate);
}

// "2026-12-20 15:00:00–15:05:00", or both dates where they differ.
QString periodText(const net::WatchReport& r) {
  // If either time cannot be read, both are shown just as the report has them.
  const QDateTime start = timeOf(r.start), end = timeOf(r.end);
  if (!start.isValid() || !end.isValid())
    return QString::fromStdString(r.start) + "\u2013" + QString::fromStdString(r.end);
  const QString format = "yyyy-MM-dd HH:mm:ss";
  return start.toString(format) + "\u2013" +
         end.toString(start.date() == end.date() ? "HH:mm:ss" : format);
}

// How each row's loss reads, as the report marked it.
std::vector<net::LossKind> lossKindsOf(const net::WatchReport& r) {
  // One entry for each row, in the same order, because the table model looks kinds up by row
  // number. The rate limit mark goes before the percentage: a limited row with 40 % loss is still
  // NotForwarded.
  std::vector<net::LossKind> kinds;
  for (const auto& row : r.rows)
    kinds.push_back(row.rateLimited         ? net::LossKind::NotForwarded
                    : row.lossPercent > 0.0 ? net::LossKind::Real
                                            : net::LossKind::None);
  return kinds;
}

// The position in this list is used as the index in the protocol box, so the two have to keep the
// same order.
const platform::ProbeKind kKinds[] = {platform::ProbeKind::IcmpEcho, platform::ProbeKind::Udp,
                                      platform::ProbeKind::TcpSyn};

}  // namespace

// Reads the report into a local first and touches the window only once that has succeeded, so a
// failure leaves a running watch as it was. `error` may be null; on success it is set to an empty
// text.
bool WatchFrm::openReport(const QString& fileName, QString* error) {
  QString failure;
  net::WatchReport read;
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) {
    failure = file.errorString();
  } else if (file.size() > kLargestReport) {
    // Checked before readAll(), so that an oversized file is never loaded into memory.
    failure = "This is not a Netsonde watch report (it is far too large).";
  } else {
    const QByteArray bytes = file.readAll();
    std::string why;
    if (!net::readReportJson(bytes.toStdString(), read, why)) failure = QString::fromStdString(why);
  }
  if (error) *error = failure;
  if (!failure.isEmpty()) {
    if (dialogs_.openFailure)
      dialogs_.openFailure(this, "The report " + fileName + " could not be opened:\n" + failure);
    return false;
  }
  // The running watch is brought to a halt before the report takes its place: the pending lookup,
  // the resolving and the probes. Its pauses, period and chart rows go too, as they belong to the
  // old samples.
  lookupTimer_->stop();
  resolving_ = false;
  session_.lookups().cancelResolve();
  endProbes();
  hasWatch_ = false;
  pauses_.clear();
  period_ = {};
  chartRows_.clear();
  showPaused(false);
  saved_ = std::move(read);
  // What Start watches: the same target, the same way.
  typed_ = QString::fromStdString(saved_->target);
  host_->setText(typed_);
  {
    // Filling in the report's protocol and port must not set off what a change by the user would.
    // Since the signals are held back, the port box is enabled or disabled by hand here.
    const QSignalBlocker quietProto(proto_), quietPort(port_);
    const auto* kind = std::find(std::begin(kKinds), std::end(kKinds), saved_->protocol.kind);
    proto_->setCurrentIndex(static_cast<int>(kind - std::begin(kKinds)));
    port_->setEnabled(saved_->protocol.hasPort());
    if (saved_->protocol.hasPort()) port_->setValue(saved_->protocol.port);
  }
  interval_->setValue(saved_->intervalS);
  setWindowTitle(typed_ + " - Saved Report " + periodText(*saved_) + " - Watch - Netsonde");
  status_->setText("Saved report of " + typed_ + " (" + QString::fromStdString(saved_->address) +
                   "): " + QString::number(saved_->rounds) + " round" +
                   (saved_->rounds == 1 ? "" : "s") + ", " + periodText(*saved_) +
                   ". Start watches it anew.");
  table_->clearSelection();
  // Comes last, once `saved_` and the fields are in place.
  refresh();
  return true;
}

void WatchFrm::WatchOpenClick() {
  if (!dialogs_.chooseReport) return;
  const QString name = dialogs_.chooseReport(this);
  // An empty name means that no file was chosen, and the window stays as it is.
  if (!name.isEmpty()) openReport(name);
}

void WatchFrm::showSaved() {
  // The destination counts as known as soon as there is a row, so the model treats the report's
  // last hop as the destination.
  model_->setRows(saved_->rows, lossKindsOf(*saved_), !saved_->rows.empty());
}

// Rebuilds the chart from one row of the report. The report gives sample times in milliseconds
// since the epoch and the chart wants seconds since the start, so everything is measured from
// `startMs`.
void WatchFrm::chartSaved() {
  const auto& rows = saved_->rows;
  if (rows.empty()) {
    chart_->clear();
    return;
  }
  // The row charted so far if the report has it, otherwise the last one. With 8 rows, a chosen row
  // 9 falls back to row 7.
  const size_t row = !chartRows_.empty() && static_cast<size_t>(chartRows_.front()) < rows.size()
                         ? static_cast<size_t>(chartRows_.front())
                         : rows.size() - 1;
  const auto& samples = rows[row].samples;
  QDateTime start = timeOf(saved_->start);
  // Without a readable start the first sample serves as zero, so that the times stay small. A
  // sample 1500 ms after the start is put at 1.5.
  int64_t startMs =
      start.isValid() ? start.toMSecsSinceEpoch() : (samples.empty() ? 0 : samples.front().epochMs);
  net::SampleRing ring;
  for (const net::ReportSample& s : samples)
    ring.push(
        {static_cast<double>(s.epochMs - startMs) / 1000.0, static_cast<float>(s.rttMs), s.lost});
  const QDateTime end = timeOf(saved_->end);
  const double endS = end.isValid() ? static_cast<double>(end.toMSecsSinceEpoch() - startMs) / 1000
                      : samples.empty()
                          ? 0
                          : static_cast<double>(samples.back().epochMs - startMs) / 1000;
  // A sample can lie later than the end the report gives. Taking the larger of the two keeps it on
  // the chart: an end of 300 and a last sample at 300.4 give 300.4.
  chart_->setSamples(ring, std::max(endS, ring.size() ? ring.at(ring.size() - 1).atS : 0.0),
                     std::chrono::system_clock::time_point(std::chrono::milliseconds(startMs)),
                     "Hop " + QString::number(rows[row].hop) + " (" +
                         QString::fromStdString(net::hostColumn(rows[row])) + ")");
}
